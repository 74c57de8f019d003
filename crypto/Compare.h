// Comparison of secrets (authentication responses, MACs) in time that does not
// depend on where the first difference is, so timing reveals nothing of them.
#pragma once

#include <cstddef>

namespace korvane::crypto {

// True when the n bytes at a and b are equal. Every byte is read whatever the
// contents; only n may show in the time taken.
bool constantTimeEqual(const void* a, const void* b, std::size_t n) noexcept;

} // namespace korvane::crypto
