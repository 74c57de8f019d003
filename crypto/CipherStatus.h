// What a cipher operation reports instead of silently doing nothing: every
// operation that can refuse its arguments returns one of these, and the caller
// must look ([[nodiscard]] on each).
#pragma once

namespace korvane::crypto {

enum class CipherStatus {
    Ok,
    NullBuffer,   // no input or output buffer
    BadLength,    // empty, or not a whole number of blocks
    BadKeyLength, // a key of a length the cipher does not take
    NoKey,        // the cipher object has no key
    NoIv,         // a chaining mode without an IV
    NoCounter,    // counter mode without a counter block
    BadMode,      // a mode number the cipher does not know
};

// A short English description, e.g. "not a whole number of blocks".
const char* cipherStatusText(CipherStatus status) noexcept;

} // namespace korvane::crypto
