#pragma once
// Plain logic of the Encryption and Authentication pages: names of capability
// values, the cipher each algorithm value selects, block rounding, decryption of
// one track and its display text, and the handshake's response blocks. Plain
// values in and out, so hostile property values can be fed straight in.

#include "Wipe.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::pages {

// DataEncryptionAlgorithm values.
inline constexpr int32_t kAlgorithmNone = 1;
inline constexpr int32_t kAlgorithm3Dea = 2;
inline constexpr int32_t kAlgorithmAes = 3;

enum class Cipher { Tdes, Aes };

// 8 for triple DES, 16 for AES.
int blockSize(Cipher cipher);

// CapDataEncryption bits as shown: "MSR_DE_NONE;" "MSR_DE_3DEA_DUKPT;"
// "MSR_DE_AES_DUKPT;" for the bits 0x1, 0x2, 0x4 that are set, in that order.
std::string encryptionCapabilityNames(int32_t capDataEncryption);
// The algorithm list entry ("NONE", "3DEA", "AES") for a value, if it has one.
std::optional<std::string_view> algorithmEntry(int32_t algorithm);
// The DataEncryptionAlgorithm value of a list entry, compared ignoring case.
std::optional<int32_t> algorithmValue(std::string_view entry);

// The cipher Decrypt uses: nothing for 1 (no encryption), AES for 3, triple DES
// for 2 and for every other value.
std::optional<Cipher> decryptionCipher(int32_t algorithm);
// The cipher the handshake uses: nothing for 1, triple DES for 2, AES otherwise.
std::optional<Cipher> authenticationCipher(int32_t algorithm);

// length rounded up to a multiple of block (block > 0). Lengths of 0 or less are
// returned unchanged; computed wide so no property value can overflow.
int64_t roundUpToBlock(int32_t length, int block);
// The ciphertext length the Encryption page shows for a track of data length L.
int64_t shownCipherLength(int32_t length, int32_t algorithm);

// Decrypted bytes as shown: as text up to the first zero byte and at most length
// characters, or the first length bytes as uppercase hex.
bool showsDecodedText(int32_t algorithm, bool decodeData);
std::string decryptedDisplayText(const uint8_t* bytes, size_t count, int32_t length, bool asText);

// The decryption buffer of one track.
inline constexpr size_t kDecryptionBufferSize = 1024;

struct TrackDecryption {
    enum class Status {
        Ok,
        LengthMismatch, // the data does not make R bytes
        TooLong,        // the data does not fit the decryption buffer
    };
    Status status = Status::Ok;
    std::string text; // the display text when Ok
};

// Decrypts one track: the hex text (lenient) must make exactly R bytes, R being
// length rounded to the cipher's block; CBC from a zero IV with the 16-byte key.
TrackDecryption decryptTrack(Cipher cipher, const uint8_t* key16, std::string_view hexText,
                             int32_t length, bool asText);

// ---- Authentication ----

std::string capDeviceAuthenticationText(int32_t value);
std::string deviceAuthenticationProtocolText(int32_t value);

inline constexpr size_t kAuthenticationDataDigits = 52;

// The authentication data (lenient hex): KSN, then the encrypted challenge.
struct AuthenticationData {
    crypto::SecretBytes<10> ksn;
    crypto::SecretBytes<16> challenge;
};
AuthenticationData parseAuthenticationData(std::string_view hexText);

// Keys the handshake derives from the DUKPT data key K.
crypto::SecretBytes<16> challengeKey(const uint8_t* dataKey16); // K xor 0xF0
crypto::SecretBytes<16> responseKey(const uint8_t* dataKey16);  // K xor 0x3C

// Blocks built from the decrypted challenge D before they are encrypted.
// Authenticate: D[0..5], 0x00, 0x00, then eight 0xAA.
crypto::SecretBytes<16> authenticateBlock(const uint8_t* challenge16);
// Deauthenticate: D[8..14], 0x01, then zeros (only the first 8 go out under
// triple DES).
crypto::SecretBytes<16> deauthenticateBlock(const uint8_t* challenge16);

// Decrypts the 16-byte challenge in place with the challenge key.
void decryptChallenge(Cipher cipher, const uint8_t* dataKey16, uint8_t* challenge16);
// The hex response: the block encrypted with the response key, 16 bytes, or for
// deauthenticate under triple DES its first 8 bytes.
std::string authenticateResponse(Cipher cipher, const uint8_t* dataKey16,
                                 const uint8_t* challenge16);
std::string deauthenticateResponse(Cipher cipher, const uint8_t* dataKey16,
                                   const uint8_t* challenge16);

// Length a deauthenticate response must have: 16 digits for 2, 32 otherwise.
size_t deauthenticateResponseDigits(int32_t algorithm);

} // namespace korvane::pages
