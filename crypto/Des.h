// DES (FIPS 46-3) and two-key triple DES (SP 800-67, EDE, keying option 2) block operations,
// CBC over n blocks, and XOR. Key schedules live on the stack of each call and
// are wiped before it returns; there is no process-wide state, so every function is
// reentrant.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::crypto {

inline constexpr std::size_t kDesBlockSize = 8;

// block (8 bytes, in place) = DES-E(key, block); key 8 bytes, parity bits ignored.
void desEncryptBlock(std::uint8_t* block, const std::uint8_t* key) noexcept;
// block = DES-D(key, block).
void desDecryptBlock(std::uint8_t* block, const std::uint8_t* key) noexcept;
// block = E(K1, D(K2, E(K1, block))); key 16 bytes, K1 = key[0..7], K2 = key[8..15].
void tdesEncryptBlock(std::uint8_t* block, const std::uint8_t* key) noexcept;
// block = D(K1, E(K2, D(K1, block))).
void tdesDecryptBlock(std::uint8_t* block, const std::uint8_t* key) noexcept;

// CBC over `blocks` 8-byte blocks of buffer, in place. triple != 0: two-key TDES with a
// 16-byte key; triple == 0: single DES with an 8-byte key. The 8-byte iv is not modified.
// blocks == 0 (not a valid argument) does nothing. No padding.
void cbcEncrypt(int triple, std::uint8_t* buffer, const std::uint8_t* key, const std::uint8_t* iv,
                std::uint16_t blocks) noexcept;
void cbcDecrypt(int triple, std::uint8_t* buffer, const std::uint8_t* key, const std::uint8_t* iv,
                std::uint16_t blocks) noexcept;

// Same as above for any block count (the calculator and tests use it for longer buffers).
void cbcEncryptBlocks(int triple, std::uint8_t* buffer, const std::uint8_t* key,
                      const std::uint8_t* iv, std::size_t blocks) noexcept;
void cbcDecryptBlocks(int triple, std::uint8_t* buffer, const std::uint8_t* key,
                      const std::uint8_t* iv, std::size_t blocks) noexcept;

// destination[i] ^= source[i] for i below length.
void xorBytes(std::uint8_t* destination, const std::uint8_t* source, std::size_t length) noexcept;

} // namespace korvane::crypto
