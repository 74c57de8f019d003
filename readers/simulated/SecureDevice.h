#pragma once
// The key side of a secure reader: its DUKPT transaction counter, track
// encryption under the data key of each transaction, and the challenge of
// device authentication. Lives as long as the control object, so the counter
// keeps advancing across Open and Close as on a real device.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace korvane::readers {

class SecureDevice {
public:
    // bdkHex: 32 hex digits; initialKsnHex: 20 hex digits. Counter bits of the
    // initial KSN give the first counter (at least 1).
    SecureDevice(const std::string& bdkHex, const std::string& initialKsnHex);
    ~SecureDevice();
    SecureDevice(const SecureDevice&) = delete;
    SecureDevice& operator=(const SecureDevice&) = delete;

    // The KSN the next transaction will carry; empty once the counter is spent.
    std::string nextKsnHex() const;
    // The KSN of the latest transaction; the configured KSN before the first.
    std::string currentKsnHex() const;
    bool exhausted() const;

    struct EncryptedTracks {
        std::string ksnHex;
        std::array<std::string, 4> hex; // ciphertext, uppercase hex
        std::array<int32_t, 4> lengths; // clear lengths
    };
    // Encrypts the tracks under the next transaction's data key (algorithm 2
    // two-key TDES, 3 AES-128; CBC, zero IV, zero padding) and advances the
    // counter. nullopt when the counter is spent.
    std::optional<EncryptedTracks> encryptTracks(const std::array<std::string, 4>& clear,
                                                 int32_t algorithm);

    // A fresh challenge: 52 hex digits, the KSN of a new transaction followed by
    // 16 random bytes encrypted with the challenge key. nullopt when spent.
    std::optional<std::string> newChallenge(int32_t algorithm);
    bool hasChallenge() const { return m_challengeValid; }
    // Checks a response built from the last challenge.
    bool checkAuthenticate(const std::string& responseHex, int32_t algorithm) const;
    bool checkDeauthenticate(const std::string& responseHex, int32_t algorithm) const;
    void forgetChallenge();

private:
    bool dataKey(const uint8_t* ksn, uint8_t* key16) const;
    void ksnFor(uint32_t counter, uint8_t* ksn10) const;
    void advance();
    bool decryptResponse(const std::string& hex, size_t bytes, int32_t algorithm,
                         uint8_t* out) const;

    uint8_t m_bdk[16] = {};
    uint8_t m_initialKsn[10] = {};
    uint32_t m_counter = 1; // next counter to use; above 0x1FFFFF when spent
    uint8_t m_currentKsn[10] = {};
    bool m_challengeValid = false;
    uint8_t m_challenge[16] = {};
    uint8_t m_challengeKsn[10] = {};
};

// Next DUKPT counter after n: skips counters with more than 10 one bits.
uint32_t nextDukptCounter(uint32_t n);

} // namespace korvane::readers
