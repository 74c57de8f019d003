// AES (FIPS-197, 128-bit block; 128/192/256-bit keys) with ECB, CBC, CFB, OFB and a
// little-endian counter mode. The object owns no heap memory and wipes its round
// keys, IV and counter block when it is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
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
    // For length 16, 24 or 32 bytes: expands the key and sets the key-set flag.
    // Any other length (or a null key) changes nothing.
    void setKey(const std::uint8_t* key, int length) noexcept;

    // One FIPS-197 cipher / inverse-cipher operation; in and out may be the same buffer.
    // Precondition (not checked): the object is keyed.
    void encryptBlock(const std::uint8_t* in, std::uint8_t* out) const noexcept;
    void decryptBlock(const std::uint8_t* in, std::uint8_t* out) const noexcept;

    // Process length/16 blocks in `mode`; in and out may be the same buffer. Silently does
    // nothing (writes nothing) when: in or out is null, unkeyed, length 0 or not a multiple
    // of 16, modes 1-3 without IV, mode 4 without counter, mode number outside 0..4.
    // The stored IV and counter are not advanced: every call starts the chain afresh.
    void encryptBuffer(const std::uint8_t* in, std::uint8_t* out, std::size_t length,
                       AesMode mode) const noexcept;
    void decryptBuffer(const std::uint8_t* in, std::uint8_t* out, std::size_t length,
                       AesMode mode) const noexcept;

    // Pads to n = (length/16 + (length%16 ? 1 : 0) + 1) * 16 bytes (the first byte of the last
    // block is length%16, or 16 when it is 0; the rest zero) and encrypts the n bytes with
    // encryptBuffer into out, which must hold n bytes. Returns n, or 0 when the preconditions
    // of encryptBuffer fail (nothing written). Throws AesAllocationError (writing nothing)
    // when the padded buffer cannot be allocated (also when n does not fit in size_t).
    std::size_t encryptWithPadding(const std::uint8_t* in, std::uint8_t* out, std::size_t length,
                                   AesMode mode) const;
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

    bool preconditionsHold(const std::uint8_t* in, const std::uint8_t* out, std::size_t length,
                           AesMode mode) const noexcept;
};

} // namespace korvane::crypto
