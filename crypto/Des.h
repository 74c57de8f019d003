// DES (FIPS 46-3) and two-key triple DES (SP 800-67, EDE, keying option 2) block operations,
// CBC over whole blocks, and XOR. Key schedules live on the stack of each call and
// are wiped before it returns; there is no process-wide state, so every function is
// reentrant. Keys are fixed-size spans: a key of the wrong size does not compile.
//
// Not constant-time: the round function looks up tables indexed by key-dependent bits, so
// cache timing can leak key bits to a process on the same machine. Acceptable for the test
// keys this program handles; not for production keys.
#pragma once

#include "CipherStatus.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane::crypto {

inline constexpr std::size_t kDesBlockSize = 8;

using DesKey = std::span<const std::uint8_t, 8>;
using TdesKey = std::span<const std::uint8_t, 16>; // K1 = bytes 0..7, K2 = bytes 8..15
using DesBlock = std::span<std::uint8_t, 8>;
using DesIv = std::span<const std::uint8_t, 8>;

// block = DES-E(key, block), in place; parity bits of the key ignored.
void desEncryptBlock(DesBlock block, DesKey key) noexcept;
// block = DES-D(key, block).
void desDecryptBlock(DesBlock block, DesKey key) noexcept;
// block = E(K1, D(K2, E(K1, block))).
void tdesEncryptBlock(DesBlock block, TdesKey key) noexcept;
// block = D(K1, E(K2, D(K1, block))).
void tdesDecryptBlock(DesBlock block, TdesKey key) noexcept;

// CBC over data in place (DES with a DesKey, two-key TDES with a TdesKey); the IV is not
// modified, no padding. BadLength, writing nothing, unless data is a non-empty whole number
// of 8-byte blocks.
[[nodiscard]] CipherStatus cbcEncrypt(std::span<std::uint8_t> data, DesKey key, DesIv iv) noexcept;
[[nodiscard]] CipherStatus cbcEncrypt(std::span<std::uint8_t> data, TdesKey key, DesIv iv) noexcept;
[[nodiscard]] CipherStatus cbcDecrypt(std::span<std::uint8_t> data, DesKey key, DesIv iv) noexcept;
[[nodiscard]] CipherStatus cbcDecrypt(std::span<std::uint8_t> data, TdesKey key, DesIv iv) noexcept;

// destination[i] ^= source[i] for i below length.
void xorBytes(std::uint8_t* destination, const std::uint8_t* source, std::size_t length) noexcept;

} // namespace korvane::crypto
