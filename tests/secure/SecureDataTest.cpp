/*
 * Checks the helpers behind the secure-reader pages: which cipher an algorithm code selects, how
 * lengths round to the cipher block, the capability and protocol text, how decrypted bytes are
 * shown, and the crypto for tracks and the handshake. The crypto tests build their expected values
 * with OpenSSL through opensslCbc, using CBC from a zero IV without padding. They all use the
 * fixed 16-byte key kKey, so the code under test is compared against an independent cipher rather
 * than against itself.
 */
#include "SecureData.h"
#include "SecureTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

using namespace korvane::pages;
using korvane::testing::Bytes;
using korvane::testing::fromHex;
using korvane::testing::opensslCbc;
using korvane::testing::padded;
using korvane::testing::toHex;

namespace {
// 32 hex digits make 16 bytes, which is the key size for both two-key triple DES and AES-128.
const Bytes kKey = fromHex("0123456789ABCDEFFEDCBA9876543210");
const char* opensslName(Cipher cipher) {
    // Any value other than Aes maps to the two-key triple-DES name.
    return cipher == Cipher::Aes ? "aes-128-cbc" : "des-ede-cbc";
}
} // namespace

TEST(SecureData, CipherChoiceByAlgorithm) {
    struct Case {
        int32_t algorithm;
        std::optional<Cipher> decrypt;
        std::optional<Cipher> authenticate;
    };
    // Code 1 gives no cipher for either use, 2 gives Tdes for both, and 3 gives Aes for both.
    // Every other code, including 0, negatives and INT32_MIN, decrypts with Tdes but authenticates
    // with Aes.
    const Case cases[] = {
        {1, std::nullopt, std::nullopt}, {2, Cipher::Tdes, Cipher::Tdes},
        {3, Cipher::Aes, Cipher::Aes},   {0, Cipher::Tdes, Cipher::Aes},
        {4, Cipher::Tdes, Cipher::Aes},  {5, Cipher::Tdes, Cipher::Aes},
        {-1, Cipher::Tdes, Cipher::Aes}, {INT32_MIN, Cipher::Tdes, Cipher::Aes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.algorithm);
        EXPECT_EQ(decryptionCipher(c.algorithm), c.decrypt);
        EXPECT_EQ(authenticationCipher(c.algorithm), c.authenticate);
    }
    // The digit count is 16 (one 8-byte block) for 2 and 32 (one 16-byte block) for 3, and also 32
    // for the other code shown, 5.
    EXPECT_EQ(deauthenticateResponseDigits(2), 16u);
    EXPECT_EQ(deauthenticateResponseDigits(3), 32u);
    EXPECT_EQ(deauthenticateResponseDigits(5), 32u);
}

TEST(SecureData, LengthsRoundToTheCipherBlock) {
    struct Case {
        int32_t length;
        int32_t algorithm;
        int64_t shown;
    };
    // Under 2, lengths round up to a multiple of 8 (37 becomes 40, 1 becomes 8), and under 3 to a
    // multiple of 16 (17 becomes 32). Codes 1, 0 and 7, as well as lengths of zero or below, pass
    // through unchanged. The INT32_MAX rows require 64-bit arithmetic: 2147483647 rounds to
    // 2147483648 under either cipher.
    const Case cases[] = {
        {37, 2, 40},
        {40, 2, 40},
        {1, 2, 8},
        {16, 3, 16},
        {17, 3, 32},
        {37, 1, 37},
        {37, 0, 37},
        {37, 7, 37},
        {0, 2, 0},
        {-5, 3, -5},
        {INT32_MAX, 3, int64_t{INT32_MAX} + 1},
        {INT32_MAX, 2, int64_t{INT32_MAX} + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " under " << c.algorithm);
        EXPECT_EQ(shownCipherLength(c.length, c.algorithm), c.shown);
    }
}

TEST(SecureData, CapabilityNamesAndEntries) {
    EXPECT_EQ(encryptionCapabilityNames(0), "");
    // The value 7 lists three names in this order, while 0x4 | 0x8 gives only the AES name, so 0x8
    // adds nothing.
    EXPECT_EQ(encryptionCapabilityNames(7), "MSR_DE_NONE;MSR_DE_3DEA_DUKPT;MSR_DE_AES_DUKPT;");
    EXPECT_EQ(encryptionCapabilityNames(0x4 | 0x8), "MSR_DE_AES_DUKPT;");
    EXPECT_EQ(algorithmValue("aes"), 3);
    EXPECT_EQ(algorithmValue("3dea"), 2);
    EXPECT_EQ(algorithmValue("None"), 1);
    // Lower-case and mixed-case spellings are found, but a trailing space is not; code 4 has no
    // entry.
    EXPECT_EQ(algorithmValue("AES "), std::nullopt);
    EXPECT_EQ(algorithmEntry(4), std::nullopt);
    EXPECT_EQ(capDeviceAuthenticationText(2), "MSR_DA_REQUIRED");
    // Codes with no name give the text "NULL".
    EXPECT_EQ(capDeviceAuthenticationText(3), "NULL");
    EXPECT_EQ(deviceAuthenticationProtocolText(1), "MSR_AP_CHALLENGERESPONSE");
    EXPECT_EQ(deviceAuthenticationProtocolText(-1), "NULL");
}

TEST(SecureData, DisplayTextOfDecryptedBytes) {
    // The zero byte in the middle lets the text and hex views differ.
    const uint8_t track[] = {0x25, 0x42, 0x34, 0x00, 0x41, 0x42};
    struct Case {
        const char* name;
        int32_t length;
        bool asText;
        std::string expected;
    };
    // L caps the output. Text stops at the first zero byte, while hex carries on past it. An L
    // beyond the six bytes is limited to them, and a zero or negative L gives an empty string.
    const Case cases[] = {
        {"hex of L bytes", 3, false, "254234"},
        {"text of L bytes", 3, true, "%B4"},
        {"text stops at the zero byte", 6, true, "%B4"},
        {"hex goes past zero bytes", 6, false, "254234004142"},
        {"text cut to L", 2, true, "%B"},
        {"L beyond the bytes", 100, false, "254234004142"},
        {"L of 0", 0, true, ""},
        {"negative L", -3, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decryptedDisplayText(track, sizeof track, c.length, c.asText), c.expected);
    }
    // Codes 1 and 0 show decoded text even without the flag, code 3 only with it, and code 2 not
    // without it.
    EXPECT_TRUE(showsDecodedText(1, false));
    EXPECT_TRUE(showsDecodedText(0, false));
    EXPECT_TRUE(showsDecodedText(3, true));
    EXPECT_FALSE(showsDecodedText(2, false));
    EXPECT_FALSE(showsDecodedText(3, false));
}

// Tracks encrypted by OpenSSL decrypt to their text; the data must make R bytes
// exactly and fit the 1024-byte buffer.
TEST(SecureData, DecryptTrackAgainstOpenSsl) {
    const std::string track1 = "%B4111111111111111^TEST/CARD^3012101?"; // 37 characters
    ASSERT_EQ(track1.size(), 37u);
    for (Cipher cipher : {Cipher::Tdes, Cipher::Aes}) {
        SCOPED_TRACE(opensslName(cipher));
        const size_t block = static_cast<size_t>(blockSize(cipher));
        // The 37 characters are zero-padded to 40 bytes for DES (80 digits) or 48 bytes for AES
        // (96 digits).
        const std::string hex =
            toHex(opensslCbc(opensslName(cipher), true, kKey, padded(track1, block)));
        EXPECT_EQ(hex.size(), cipher == Cipher::Tdes ? 80u : 96u);

        // With length 37 and text view, only the track comes back; the zero padding is dropped.
        const auto ok = decryptTrack(cipher, kKey.data(), hex, 37, true);
        EXPECT_EQ(ok.status, TrackDecryption::Status::Ok);
        EXPECT_EQ(ok.text, track1);
        // A lower-case copy is the same data.
        std::string lower = hex;
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(ch));
        EXPECT_EQ(decryptTrack(cipher, kKey.data(), lower, 37, true).text, track1);

        // One byte fewer or more than the rounded length gives LengthMismatch; the data must make
        // exactly 40 or 48 bytes.
        EXPECT_EQ(decryptTrack(cipher, kKey.data(), hex.substr(0, hex.size() - 2), 37, true).status,
                  TrackDecryption::Status::LengthMismatch);
        EXPECT_EQ(decryptTrack(cipher, kKey.data(), hex + "00", 37, true).status,
                  TrackDecryption::Status::LengthMismatch);
        // An odd digit still makes a byte: 79 digits make 40 bytes.
        if (cipher == Cipher::Tdes) {
            EXPECT_EQ(decryptTrack(cipher, kKey.data(), hex.substr(0, 79), 37, true).status,
                      TrackDecryption::Status::Ok);
        }
    }
}

TEST(SecureData, DecryptTrackRefusesDataBeyondTheBuffer) {
    // 2048 'A' digits make 1024 bytes, a whole number of AES blocks that fills the buffer; the
    // extra digit makes byte 1025.
    const std::string full(2 * kDecryptionBufferSize, 'A');
    EXPECT_EQ(decryptTrack(Cipher::Aes, kKey.data(), full, 1024, false).status,
              TrackDecryption::Status::Ok);
    EXPECT_EQ(decryptTrack(Cipher::Aes, kKey.data(), full + "A", 1024, false).status,
              TrackDecryption::Status::TooLong);
    // The buffer check comes before the length check: 100000 digits give TooLong under INT32_MAX,
    // while empty data gives LengthMismatch.
    EXPECT_EQ(
        decryptTrack(Cipher::Tdes, kKey.data(), std::string(100000, '0'), INT32_MAX, false).status,
        TrackDecryption::Status::TooLong);
    EXPECT_EQ(decryptTrack(Cipher::Tdes, kKey.data(), "", INT32_MAX, false).status,
              TrackDecryption::Status::LengthMismatch);
}

TEST(SecureData, ResponsesAgainstOpenSsl) {
    const Bytes d = fromHex("00112233445566778899AABBCCDDEEFF");
    // The response key is kKey with each byte XORed with 0x3C, while the challenge below uses XOR
    // 0xF0.
    Bytes responseKey = kKey;
    for (uint8_t& b : responseKey)
        b ^= 0x3C;
    // The first six bytes equal D's first six. In the deauthentication block, the first seven
    // equal D's bytes 8 to 14, followed by 01.
    const Bytes authBlock = fromHex("001122334455"
                                    "0000"
                                    "AAAAAAAAAAAAAAAA");
    const Bytes deauthBlock = fromHex("8899AABBCCDDEE01"
                                      "0000000000000000");
    for (Cipher cipher : {Cipher::Tdes, Cipher::Aes}) {
        SCOPED_TRACE(opensslName(cipher));
        EXPECT_EQ(authenticateResponse(cipher, kKey.data(), d.data()),
                  toHex(opensslCbc(opensslName(cipher), true, responseKey, authBlock)));
        // DES encrypts only the first 8 bytes of the block, giving 16 hex digits, while AES
        // encrypts all 16 and gives 32, matching deauthenticateResponseDigits.
        const Bytes deauthIn = cipher == Cipher::Tdes
                                   ? Bytes(deauthBlock.begin(), deauthBlock.begin() + 8)
                                   : deauthBlock;
        const std::string deauth = deauthenticateResponse(cipher, kKey.data(), d.data());
        EXPECT_EQ(deauth, toHex(opensslCbc(opensslName(cipher), true, responseKey, deauthIn)));
        EXPECT_EQ(deauth.size(), cipher == Cipher::Tdes ? 16u : 32u);

        // The challenge the reader encrypted with K xor F0 comes back as D.
        Bytes challengeKey = kKey;
        for (uint8_t& b : challengeKey)
            b ^= 0xF0;
        Bytes challenge = opensslCbc(opensslName(cipher), true, challengeKey, d);
        // Decrypts the buffer in place.
        decryptChallenge(cipher, kKey.data(), challenge.data());
        EXPECT_EQ(challenge, d);
    }
}

TEST(SecureData, AuthenticationDataSplitsIntoKsnAndChallenge) {
    // 20 digits form the 10-byte KSN, then 32 digits form the 16-byte challenge. Lower-case input
    // parses, and toHex prints upper case.
    const auto data = parseAuthenticationData("629949012C0000000001"
                                              "00112233445566778899aabbccddeeff");
    EXPECT_EQ(toHex(Bytes(data.ksn.begin(), data.ksn.end())), "629949012C0000000001");
    EXPECT_EQ(toHex(Bytes(data.challenge.begin(), data.challenge.end())),
              "00112233445566778899AABBCCDDEEFF");
    // Malformed input does not throw, and the KSN reads as zero.
    const auto lenient = parseAuthenticationData("ZZ");
    EXPECT_EQ(lenient.ksn[0], 0);
}
