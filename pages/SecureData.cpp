/*
 * Supplies the cipher-dependent pieces of the encryption and authentication pages: names and list
 * entries for the data encryption algorithms, block and displayed lengths, track decryption from
 * hex, and the challenge-response blocks and keys. Every cipher call goes through cbc, which runs
 * TDES or AES in CBC mode from a zero IV over whole blocks in place. Keys and intermediate bytes
 * are held in SecretBytes, and the challenge and response keys are derived from the data key by
 * XOR with a fixed mask.
 */
#include "SecureData.h"

#include "Aes.h"
#include "Des.h"
#include "Hex.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace korvane::pages {

namespace {

// One row per algorithm: its property value, its bit in CapDataEncryption, the name shown for that
// bit, and its list entry.
struct AlgorithmName {
    int32_t value;
    int32_t capabilityBit;
    std::string_view capabilityName;
    std::string_view entry;
};
constexpr AlgorithmName kAlgorithms[] = {
    {kAlgorithmNone, 0x1, "MSR_DE_NONE;", "NONE"},
    {kAlgorithm3Dea, 0x2, "MSR_DE_3DEA_DUKPT;", "3DEA"},
    {kAlgorithmAes, 0x4, "MSR_DE_AES_DUKPT;", "AES"},
};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Casting to unsigned char keeps std::toupper defined for bytes above 0x7F.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

const uint8_t kZeroIv[16] = {};

// CBC from a zero IV over length bytes (a whole number of blocks) in place;
// false, with nothing changed, when the cipher refuses the data.
[[nodiscard]] bool cbc(bool encrypt, Cipher cipher, const uint8_t* key16, uint8_t* data,
                       size_t length) {
    // Both paths take the same 16-byte key object; AES is given it through setKey.
    const crypto::TdesKey key(key16, 16);
    if (cipher == Cipher::Tdes) {
        const std::span<uint8_t> bytes(data, length);
        const crypto::DesIv iv(kZeroIv, crypto::kDesBlockSize);
        return (encrypt ? crypto::cbcEncrypt(bytes, key, iv)
                        : crypto::cbcDecrypt(bytes, key, iv)) == crypto::CipherStatus::Ok;
    }
    crypto::Aes aes;
    aes.setKey(key);
    aes.setIv(kZeroIv);
    return (encrypt ? aes.encryptBuffer(data, data, length, crypto::AesMode::Cbc)
                    : aes.decryptBuffer(data, data, length, crypto::AesMode::Cbc)) ==
           crypto::CipherStatus::Ok;
}

// Copies the 16 key bytes and XORs each with mask; the source key is left unchanged.
crypto::SecretBytes<16> keyXor(const uint8_t* key16, uint8_t mask) {
    crypto::SecretBytes<16> key(key16);
    for (uint8_t& b : key)
        b ^= mask;
    return key;
}

} // namespace

int blockSize(Cipher cipher) {
    return cipher == Cipher::Aes ? 16 : 8;
}

std::string encryptionCapabilityNames(int32_t capDataEncryption) {
    std::string names;
    // Names are appended in table order; capDataEncryption 0x5 gives
    // "MSR_DE_NONE;MSR_DE_AES_DUKPT;".
    for (const AlgorithmName& a : kAlgorithms)
        if (capDataEncryption & a.capabilityBit)
            names += a.capabilityName;
    return names;
}

std::optional<std::string_view> algorithmEntry(int32_t algorithm) {
    for (const AlgorithmName& a : kAlgorithms)
        if (a.value == algorithm)
            return a.entry;
    return std::nullopt;
}

std::optional<int32_t> algorithmValue(std::string_view entry) {
    // The match ignores case, so "aes" maps to kAlgorithmAes; unknown text gives nothing.
    for (const AlgorithmName& a : kAlgorithms)
        if (equalsIgnoringCase(entry, a.entry))
            return a.value;
    return std::nullopt;
}

std::optional<Cipher> decryptionCipher(int32_t algorithm) {
    if (algorithm == kAlgorithmNone)
        return std::nullopt;
    // Any value other than NONE and AES, including unlisted ones, is treated as TDES.
    return algorithm == kAlgorithmAes ? Cipher::Aes : Cipher::Tdes;
}

std::optional<Cipher> authenticationCipher(int32_t algorithm) {
    if (algorithm == kAlgorithmNone)
        return std::nullopt;
    // Here the default differs: any value other than NONE and 3DEA selects AES.
    return algorithm == kAlgorithm3Dea ? Cipher::Tdes : Cipher::Aes;
}

int64_t roundUpToBlock(int32_t length, int block) {
    if (length <= 0 || block <= 0)
        return length;
    // Widening first keeps length + block - 1 from overflowing near INT32_MAX; 13 with block 8
    // gives (13 + 7) / 8 * 8 = 16.
    const int64_t wide = length;
    return (wide + block - 1) / block * block;
}

int64_t shownCipherLength(int32_t length, int32_t algorithm) {
    if (algorithm == kAlgorithm3Dea)
        return roundUpToBlock(length, 8);
    if (algorithm == kAlgorithmAes)
        return roundUpToBlock(length, 16);
    return length;
}

bool showsDecodedText(int32_t algorithm, bool decodeData) {
    // Algorithms numbered below 3DEA always show decoded text; the others show it only when
    // DecodeData is on.
    return algorithm < kAlgorithm3Dea || decodeData;
}

std::string decryptedDisplayText(const uint8_t* bytes, size_t count, int32_t length, bool asText) {
    if (length <= 0 || bytes == nullptr)
        return {};
    // Never reads past count bytes, even when length is larger.
    const size_t limit = std::min(count, static_cast<size_t>(length));
    if (!asText)
        return crypto::bytesToHex(bytes, limit);
    // As text, the output stops at the first zero byte inside the limit.
    const auto* end = std::find(bytes, bytes + limit, uint8_t{0});
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(end - bytes));
}

TrackDecryption decryptTrack(Cipher cipher, const uint8_t* key16, std::string_view hexText,
                             int32_t length, bool asText) {
    TrackDecryption result;
    crypto::SecretBytes<kDecryptionBufferSize> buffer;
    const auto produced = crypto::hexToBytesLenient(hexText, buffer.data(), buffer.size());
    if (!produced) {
        result.status = TrackDecryption::Status::TooLong;
        return result;
    }
    // The hex must decode to exactly length rounded up to whole blocks: length 13 with TDES needs
    // 16 bytes, that is 32 hex digits.
    const int64_t expected = roundUpToBlock(length, blockSize(cipher));
    if (static_cast<int64_t>(*produced) != expected) {
        result.status = TrackDecryption::Status::LengthMismatch;
        return result;
    }
    // Zero bytes skip the cipher; a refusal by the cipher is also reported as a length mismatch.
    if (*produced > 0 && !cbc(false, cipher, key16, buffer.data(), *produced)) {
        result.status = TrackDecryption::Status::LengthMismatch;
        return result;
    }
    // Only the first length bytes of the decrypted blocks are shown, so the block padding stays
    // hidden.
    result.text = decryptedDisplayText(buffer.data(), *produced, length, asText);
    return result;
}

std::string capDeviceAuthenticationText(int32_t value) {
    switch (value) {
    case 0:
        return "MSR_DA_NOT_SUPPORTED";
    case 1:
        return "MSR_DA_OPTIONAL";
    case 2:
        return "MSR_DA_REQUIRED";
    default:
        return "NULL";
    }
}

std::string deviceAuthenticationProtocolText(int32_t value) {
    switch (value) {
    case 0:
        return "MSR_AP_NONE";
    case 1:
        return "MSR_AP_CHALLENGERESPONSE";
    default:
        return "NULL";
    }
}

AuthenticationData parseAuthenticationData(std::string_view hexText) {
    crypto::SecretBytes<kAuthenticationDataDigits / 2> bytes;
    // Shorter text leaves the rest zero; longer text is the caller's to refuse.
    crypto::hexToBytesLenient(hexText.substr(0, kAuthenticationDataDigits), bytes.data(),
                              bytes.size());
    AuthenticationData data;
    // The KSN comes from the leading bytes and the challenge from the bytes right after it.
    std::memcpy(data.ksn.data(), bytes.data(), data.ksn.size());
    std::memcpy(data.challenge.data(), bytes.data() + data.ksn.size(), data.challenge.size());
    return data;
}

crypto::SecretBytes<16> challengeKey(const uint8_t* dataKey16) {
    return keyXor(dataKey16, 0xF0);
}
crypto::SecretBytes<16> responseKey(const uint8_t* dataKey16) {
    return keyXor(dataKey16, 0x3C);
}

crypto::SecretBytes<16> authenticateBlock(const uint8_t* challenge16) {
    crypto::SecretBytes<16> block;
    // The first six challenge bytes lead the block, and bytes 8 to 15 are all 0xAA.
    std::memcpy(block.data(), challenge16, 6);
    std::memset(block.data() + 8, 0xAA, 8);
    return block;
}

crypto::SecretBytes<16> deauthenticateBlock(const uint8_t* challenge16) {
    crypto::SecretBytes<16> block;
    // Challenge bytes 8 to 14 fill bytes 0 to 6, and byte 7 is 0x01.
    std::memcpy(block.data(), challenge16 + 8, 7);
    block[7] = 0x01;
    return block;
}

void decryptChallenge(Cipher cipher, const uint8_t* dataKey16, uint8_t* challenge16) {
    const auto key = challengeKey(dataKey16);
    // Sixteen bytes always make whole blocks; were they refused, no stale
    // challenge bytes are left to answer with.
    if (!cbc(false, cipher, key.data(), challenge16, 16))
        crypto::secureWipe(challenge16, 16);
}

std::string authenticateResponse(Cipher cipher, const uint8_t* dataKey16,
                                 const uint8_t* challenge16) {
    const auto key = responseKey(dataKey16);
    // All 16 bytes are encrypted with the response key, giving 32 hex digits.
    auto block = authenticateBlock(challenge16);
    if (!cbc(true, cipher, key.data(), block.data(), block.size()))
        return {};
    return crypto::bytesToHex(block.data(), block.size());
}

std::string deauthenticateResponse(Cipher cipher, const uint8_t* dataKey16,
                                   const uint8_t* challenge16) {
    const auto key = responseKey(dataKey16);
    auto block = deauthenticateBlock(challenge16);
    // TDES encrypts and returns only the first block, 16 hex digits, which matches
    // deauthenticateResponseDigits for 3DEA; AES uses all 16 bytes.
    const size_t length = cipher == Cipher::Tdes ? 8 : 16;
    if (!cbc(true, cipher, key.data(), block.data(), length))
        return {};
    return crypto::bytesToHex(block.data(), length);
}

size_t deauthenticateResponseDigits(int32_t algorithm) {
    // 16 digits for 3DEA, 32 for every other algorithm value.
    return algorithm == kAlgorithm3Dea ? 16 : 32;
}

} // namespace korvane::pages
