// Constant-time comparison: the same answers as memcmp == 0 wherever the
// bytes differ.
#include "Compare.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace korvane::crypto;

namespace {

TEST(ConstantTimeEqual, FindsADifferenceAtAnyPositionAndInAnyBit) {
    const std::vector<std::uint8_t> reference(16, 0x5A);
    EXPECT_TRUE(constantTimeEqual(reference.data(), reference.data(), 16));
    EXPECT_TRUE(constantTimeEqual(nullptr, nullptr, 0));
    for (std::size_t at = 0; at < reference.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<std::uint8_t> other = reference;
            other[at] = static_cast<std::uint8_t>(other[at] ^ (1u << bit));
            EXPECT_FALSE(constantTimeEqual(reference.data(), other.data(), 16))
                << "byte " << at << ", bit " << bit;
            // Bytes beyond n are not compared.
            EXPECT_TRUE(constantTimeEqual(reference.data(), other.data(), at));
        }
    }
}

} // namespace
