// AES (FIPS-197, 128-bit block; 128/192/256-bit keys) with ECB, CBC, CFB, OFB and a
// little-endian counter mode. The object owns no heap memory and wipes its round
// keys, IV and counter block when it is destroyed. Every operation that can refuse its
// arguments says so ([[nodiscard]] CipherStatus) and then writes nothing.
//
// Not constant-time: the rounds look up tables indexed by key- and data-dependent bytes,
// so cache timing can leak key bits to a process on the same machine. Acceptable for the
// test keys this program handles; not for production keys.
#pragma once

#include "CipherStatus.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace korvane::crypto {

inline constexpr std::size_t kAesBlockSize = 16;

// Mode numbers of the buffer operations.
enum class AesMode : int {
    Ecb = 0, // Y = E(X)
    Cbc = 1, // Y = E(X xor V); V = Y        (needs IV)
    Cfb = 2, // full 16-byte feedback        (needs IV)
    Ofb = 3, //                              (needs IV)
    Ctr = 4, // counter, incremented little-endian from byte 0 (needs counter block)
};

// Raised by Aes::encryptWithPadding when its padded buffer cannot be allocated;
// what() is exactly "Allocating memory failed.".
class AesAllocationError : public std::runtime_error {
public:
    AesAllocationError();
};

class Aes {
public:
    // Unkeyed, no IV, no counter block.
    Aes() noexcept;
    // Wipes every field.
    ~Aes();
    Aes(const Aes&) = delete;
    Aes& operator=(const Aes&) = delete;

    // Copies 16 bytes and sets the IV-set flag; nullptr clears the flag.
    void setIv(const std::uint8_t* iv) noexcept;
    // Copies the 16-byte counter block for mode 4 and sets its flag; nullptr clears the flag.
    void setCounter(const std::uint8_t* counter) noexcept;
    // Expands the key and sets the key-set flag.
    void setKey(std::span<const std::uint8_t, 16> key) noexcept;
    void setKey(std::span<const std::uint8_t, 24> key) noexcept;
    void setKey(std::span<const std::uint8_t, 32> key) noexcept;
    // For a key whose length is known only at run time (typed by a person): BadKeyLength,
    // changing nothing, unless it is 16, 24 or 32 bytes.
    [[nodiscard]] CipherStatus setKeyOfLength(std::span<const std::uint8_t> key) noexcept;

    // One FIPS-197 cipher / inverse-cipher operation; in and out may be the same buffer.
    // NoKey (nothing written) while unkeyed.
    [[nodiscard]] CipherStatus encryptBlock(const std::uint8_t* in,
                                            std::uint8_t* out) const noexcept;
    [[nodiscard]] CipherStatus decryptBlock(const std::uint8_t* in,
                                            std::uint8_t* out) const noexcept;

    // Process length/16 blocks in `mode`; in and out may be the same buffer. Writes nothing
    // and says why when: in or out is null (NullBuffer), length is 0 or not a multiple of
    // 16 (BadLength), unkeyed (NoKey), modes 1-3 without IV (NoIv), mode 4 without counter
    // (NoCounter), mode number outside 0..4 (BadMode).
    // The stored IV and counter are not advanced: every call starts the chain afresh.
    [[nodiscard]] CipherStatus encryptBuffer(const std::uint8_t* in, std::uint8_t* out,
                                             std::size_t length, AesMode mode) const noexcept;
    [[nodiscard]] CipherStatus decryptBuffer(const std::uint8_t* in, std::uint8_t* out,
                                             std::size_t length, AesMode mode) const noexcept;

    // Pads to n = (length/16 + (length%16 ? 1 : 0) + 1) * 16 bytes (the first byte of the last
    // block is length%16, or 16 when it is 0; the rest zero) and encrypts the n bytes with
    // encryptBuffer into out, which must hold n bytes. Returns n, or 0 when the preconditions
    // of encryptBuffer fail (nothing written). Throws AesAllocationError (writing nothing)
    // when the padded buffer cannot be allocated (also when n does not fit in size_t).
    [[nodiscard]] std::size_t encryptWithPadding(const std::uint8_t* in, std::uint8_t* out,
                                                 std::size_t length, AesMode mode) const;
    // The n above for a given input length (0 when it does not fit in size_t).
    static std::size_t paddedLength(std::size_t length) noexcept;

    bool isKeyed() const noexcept { return m_keySet != 0; }
    bool hasIv() const noexcept { return m_ivSet != 0; }
    bool hasCounter() const noexcept { return m_counterSet != 0; }
    int keyLength() const noexcept { return m_keyLength; } // bytes; 0 while unkeyed
    int rounds() const noexcept { return m_rounds; }       // 10, 12, 14; 0 while unkeyed

    // Wipes keys, IV and counter now and returns the object to the fresh, unkeyed state.
    void wipe() noexcept;

private:
    std::uint8_t m_keySet;
    std::uint32_t m_encKeys[60];
    std::uint32_t m_decKeys[60];
    int m_keyLength;
    int m_rounds;
    std::uint8_t m_ivSet;
    std::uint8_t m_iv[16];
    std::uint8_t m_counterSet;
    std::uint8_t m_counter[16];

    void expandKey(const std::uint8_t* key, int length) noexcept;
    CipherStatus check(const std::uint8_t* in, const std::uint8_t* out, std::size_t length,
                       AesMode mode) const noexcept;
};

} // namespace korvane::crypto
