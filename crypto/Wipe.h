// Wiping of secrets: a wipe the compiler cannot remove, and a fixed-size byte array that
// wipes itself when it goes out of scope.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace korvane::crypto {

// Sets n bytes at p to zero; the stores are never removed by the optimiser, even when the
// memory is about to be freed or go out of scope. p may be null when n is 0.
void secureWipe(void* p, std::size_t n) noexcept;

// N bytes of key material (zero when constructed) that wipe themselves in the destructor.
// Copying copies the bytes (both copies wipe themselves); there is no heap storage.
template <std::size_t N> class SecretBytes {
public:
    SecretBytes() noexcept = default;
    // Copies N bytes from src.
    explicit SecretBytes(const std::uint8_t* src) noexcept { std::memcpy(m_bytes, src, N); }
    SecretBytes(const SecretBytes& other) noexcept { std::memcpy(m_bytes, other.m_bytes, N); }
    SecretBytes& operator=(const SecretBytes& other) noexcept {
        if (this != &other)
            std::memcpy(m_bytes, other.m_bytes, N);
        return *this;
    }
    ~SecretBytes() { secureWipe(m_bytes, N); }

    std::span<std::uint8_t, N> span() noexcept { return std::span<std::uint8_t, N>(m_bytes); }
    std::span<const std::uint8_t, N> span() const noexcept {
        return std::span<const std::uint8_t, N>(m_bytes);
    }
    std::uint8_t* data() noexcept { return m_bytes; }
    const std::uint8_t* data() const noexcept { return m_bytes; }
    static constexpr std::size_t size() noexcept { return N; }
    std::uint8_t& operator[](std::size_t i) noexcept { return m_bytes[i]; }
    const std::uint8_t& operator[](std::size_t i) const noexcept { return m_bytes[i]; }
    std::uint8_t* begin() noexcept { return m_bytes; }
    std::uint8_t* end() noexcept { return m_bytes + N; }
    const std::uint8_t* begin() const noexcept { return m_bytes; }
    const std::uint8_t* end() const noexcept { return m_bytes + N; }
    // Zeroes the bytes now (the destructor does it again).
    void wipe() noexcept { secureWipe(m_bytes, N); }

private:
    std::uint8_t m_bytes[N] = {};
};

} // namespace korvane::crypto
