#include "Compare.h"

#include <cstdint>

namespace korvane::crypto {

bool constantTimeEqual(const void* a, const void* b, std::size_t n) noexcept {
    const auto* x = static_cast<const volatile std::uint8_t*>(a);
    const auto* y = static_cast<const volatile std::uint8_t*>(b);
    // Differences are gathered, never branched on; volatile reads keep the
    // compiler from stopping at the first one.
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < n; ++i)
        difference = static_cast<std::uint8_t>(difference | (x[i] ^ y[i]));
    return difference == 0;
}

} // namespace korvane::crypto
