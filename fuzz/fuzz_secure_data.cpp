// Decrypt and the authentication handshake fed hostile property values:
// algorithm, lengths, track data and authentication data as any control may
// answer them.
#include "FuzzSupport.h"
#include "Hex.h"
#include "SecureData.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>

using namespace korvane::pages;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const auto algorithm = in.ConsumeIntegral<int32_t>();
    const auto length = in.ConsumeIntegral<int32_t>();
    const auto capability = in.ConsumeIntegral<int32_t>();
    const bool decode = in.ConsumeBool();
    std::array<uint8_t, 16> key{};
    in.ConsumeData(key.data(), key.size());
    const std::string entry = in.ConsumeRandomLengthString(8);
    const std::string authentication = in.ConsumeRandomLengthString(80);
    const std::string track = in.ConsumeRemainingBytesAsString();

    (void)encryptionCapabilityNames(capability);
    if (auto text = algorithmEntry(algorithm))
        FUZZ_CHECK(algorithmValue(*text) == algorithm);
    if (auto value = algorithmValue(entry))
        FUZZ_CHECK(algorithmEntry(*value).has_value());
    (void)capDeviceAuthenticationText(algorithm);
    (void)deviceAuthenticationProtocolText(algorithm);
    const size_t digits = deauthenticateResponseDigits(algorithm);
    FUZZ_CHECK(digits == 16 || digits == 32);

    const int64_t shown = shownCipherLength(length, algorithm);
    FUZZ_CHECK(length <= 0 ? shown == length : shown >= length && shown - length < 16);

    const bool asText = showsDecodedText(algorithm, decode);
    if (auto cipher = decryptionCipher(algorithm)) {
        const TrackDecryption result = decryptTrack(*cipher, key.data(), track, length, asText);
        const size_t bytes = (track.size() + 1) / 2;
        const int64_t expected = roundUpToBlock(length, blockSize(*cipher));
        if (bytes > kDecryptionBufferSize) {
            FUZZ_CHECK(result.status == TrackDecryption::Status::TooLong);
        } else if (static_cast<int64_t>(bytes) != expected) {
            FUZZ_CHECK(result.status == TrackDecryption::Status::LengthMismatch);
        } else {
            FUZZ_CHECK(result.status == TrackDecryption::Status::Ok);
            const size_t shownBytes = length <= 0 ? 0 : static_cast<size_t>(length);
            if (asText)
                FUZZ_CHECK(result.text.size() <= shownBytes);
            else
                FUZZ_CHECK(result.text.size() == 2 * shownBytes);
        }
        if (result.status != TrackDecryption::Status::Ok)
            FUZZ_CHECK(result.text.empty());
    }

    // The display of whatever bytes the track data made.
    const std::vector<uint8_t> plain = korvane::crypto::hexToBytesLenient(track);
    const std::string display = decryptedDisplayText(plain.data(), plain.size(), length, asText);
    FUZZ_CHECK(display.size() <= 2 * plain.size());

    if (auto cipher = authenticationCipher(algorithm)) {
        AuthenticationData parsed = parseAuthenticationData(authentication);
        decryptChallenge(*cipher, key.data(), parsed.challenge.data());
        const std::string response =
            authenticateResponse(*cipher, key.data(), parsed.challenge.data());
        FUZZ_CHECK(response.size() == 32 && korvane::crypto::isHexText(response));
        const std::string deauthenticate =
            deauthenticateResponse(*cipher, key.data(), parsed.challenge.data());
        FUZZ_CHECK(deauthenticate.size() == (*cipher == Cipher::Tdes ? 16u : 32u));
        FUZZ_CHECK(korvane::crypto::isHexText(deauthenticate));
        FUZZ_CHECK(deauthenticate.size() == deauthenticateResponseDigits(algorithm));
    }
    return 0;
}
