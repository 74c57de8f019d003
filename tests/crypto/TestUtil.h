// Helpers shared by the crypto tests.
#pragma once

#include "Des.h"
#include "Hex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::crypto::test {

// Bytes of a hex literal in a test (strict: a typo in a vector fails loudly).
inline std::vector<std::uint8_t> hex(std::string_view text) {
    std::vector<std::uint8_t> out(text.size() / 2);
    const HexTextCheck check = parseHexStrict(text, out.data(), out.size());
    if (!check.ok())
        throw std::invalid_argument("bad hex literal in test: " + std::string(text));
    return out;
}

inline std::string toHex(const std::vector<std::uint8_t>& v) {
    return bytesToHex(v);
}
inline std::string toHex(const std::uint8_t* p, std::size_t n) {
    return bytesToHex(p, n);
}

// Fixed-size views of test vectors for the DES functions.
inline DesBlock block8(std::vector<std::uint8_t>& v, std::size_t at = 0) {
    return DesBlock(v.data() + at, 8);
}
inline DesKey desKey(const std::vector<std::uint8_t>& v, std::size_t at = 0) {
    return DesKey(v.data() + at, 8);
}
inline TdesKey tdesKey(const std::vector<std::uint8_t>& v) {
    return TdesKey(v.data(), 16);
}
inline DesIv desIv(const std::uint8_t* iv) {
    return DesIv(iv, 8);
}

// Upper-case copy of a hex literal, to compare with bytesToHex output.
inline std::string upper(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A reproducible random source; the seed is printed by the tests that use it.
inline std::mt19937_64& rng() {
    static std::mt19937_64 engine(0x4B6F7276616E65ull); // "Korvane"
    return engine;
}

inline std::vector<std::uint8_t> randomBytes(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<std::uint8_t>(rng()());
    return v;
}

} // namespace korvane::crypto::test
