/*
 * Tests the hex text helpers in three groups. The lenient parser turns each non-digit into zero
 * and pads an odd final digit. The formatter writes uppercase text. The strict checker and parser
 * report the first bad character, an odd length, or too many bytes, with a position or count. Both
 * parsers also have a caller-buffer form that either writes every byte and returns the count or
 * writes nothing. The last test round-trips random byte vectors of lengths 0 to 199 through the
 * formatter and the lenient parser.
 */
#include "Hex.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

using namespace korvane::crypto;
using namespace korvane::crypto::test;

TEST(HexLenient, ConvertsPairsHighDigitFirst) {
    EXPECT_EQ(hexToBytesLenient("00ff7Fa0"), (std::vector<std::uint8_t>{0x00, 0xFF, 0x7F, 0xA0}));
    EXPECT_EQ(hexToBytesLenient("0123456789ABCDEFabcdef"), hex("0123456789ABCDEFABCDEF"));
}

TEST(HexLenient, OtherCharactersCountAsZero) {
    EXPECT_EQ(hexToBytesLenient("G1"), (std::vector<std::uint8_t>{0x01}));
    EXPECT_EQ(hexToBytesLenient("1G"), (std::vector<std::uint8_t>{0x10}));
    EXPECT_EQ(hexToBytesLenient("zz- 9"), (std::vector<std::uint8_t>{0x00, 0x00, 0x90}));
    // An embedded NUL counts as zero like any other non-hex character, so the string_view length
    // sets the end, not a terminator.
    EXPECT_EQ(hexToBytesLenient(std::string_view("\0A", 2)), (std::vector<std::uint8_t>{0x0A}));
}

TEST(HexLenient, FinalOddDigitPairsWithZeroLowHalf) {
    EXPECT_EQ(hexToBytesLenient("ABC"), (std::vector<std::uint8_t>{0xAB, 0xC0}));
    EXPECT_EQ(hexToBytesLenient("7"), (std::vector<std::uint8_t>{0x70}));
    EXPECT_TRUE(hexToBytesLenient("").empty());
}

TEST(HexLenient, CallerBufferFormWritesCountOrRefuses) {
    std::uint8_t buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // Five digits give three bytes, the last with a zero low half (0x50); the fourth byte stays
    // 0xEE.
    auto n = hexToBytesLenient("12345", buf, sizeof buf);
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(*n, 3u);
    EXPECT_EQ(toHex(buf, 4), "123450EE");

    std::uint8_t small[2] = {0xEE, 0xEE};
    // Three bytes are needed and two are available, so the call is refused outright with no
    // partial write.
    EXPECT_FALSE(hexToBytesLenient("123456", small, sizeof small).has_value());
    EXPECT_EQ(toHex(small, 2), "EEEE"); // nothing written
    EXPECT_EQ(hexToBytesLenient("1234", small, sizeof small), std::optional<std::size_t>(2));
    // Empty input with a null buffer of size zero succeeds with a count of 0.
    EXPECT_EQ(hexToBytesLenient("", nullptr, 0), std::optional<std::size_t>(0));
}

TEST(HexOutput, UppercaseWithoutSeparators) {
    const std::uint8_t b[] = {0x00, 0x0A, 0xBC, 0xFF, 0x25};
    EXPECT_EQ(bytesToHex(b, sizeof b), "000ABCFF25");
    EXPECT_EQ(bytesToHex(nullptr, 0), "");
    EXPECT_EQ(bytesToHex(std::vector<std::uint8_t>{0xDE, 0xAD}), "DEAD");
}

TEST(HexStrict, AcceptsEvenRunsOfHexDigits) {
    EXPECT_TRUE(isHexText(""));
    EXPECT_TRUE(isHexText("00"));
    EXPECT_TRUE(isHexText("7B21E94C05DA3F86C2907A1D4E6B5F38"));
    EXPECT_TRUE(isHexText("7b21e94c05da3f86c2907a1d4e6b5f38"));
    const HexTextCheck c = checkHexText("AbCd");
    EXPECT_TRUE(c.ok());
    EXPECT_EQ(c.byteCount, 2u);
}

TEST(HexStrict, ReportsFirstNonHexCharacterWithItsPosition) {
    const std::string text = "7B21G94C05DA3F86C2907A1D4E6B5F38"; // G at index 4
    const HexTextCheck c = checkHexText(text);
    EXPECT_EQ(c.error, HexTextError::NonHexCharacter);
    EXPECT_EQ(c.index, 4u);
    EXPECT_FALSE(isHexText(text));
    // The message counts positions from 1, while index counts from 0.
    EXPECT_EQ(describeHexError(c, text), "non-hex character 'G' at position 5");
    // The first bad character wins, also over an odd length.
    const HexTextCheck d = checkHexText("12 3x");
    EXPECT_EQ(d.error, HexTextError::NonHexCharacter);
    EXPECT_EQ(d.index, 2u);
    EXPECT_EQ(describeHexError(d, "12 3x"), "non-hex character ' ' at position 3");
    const std::string ctl = std::string("12\x01") + "4";
    // Characters that cannot be printed are shown as 0x and two hex digits instead of being
    // quoted.
    EXPECT_EQ(describeHexError(checkHexText(ctl), ctl), "non-hex character 0x01 at position 3");
}

TEST(HexStrict, ReportsOddLength) {
    const std::string text(31, 'A');
    const HexTextCheck c = checkHexText(text);
    EXPECT_EQ(c.error, HexTextError::OddLength);
    EXPECT_EQ(describeHexError(c, text), "odd number of hex digits (31)");
}

TEST(HexStrict, ParsesIntoCallerBufferOrWritesNothing) {
    std::uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    HexTextCheck c = parseHexStrict("a1B2", out, sizeof out);
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.byteCount, 2u);
    EXPECT_EQ(toHex(out, 4), "A1B2EEEE");

    std::uint8_t keep[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(parseHexStrict("A1B", keep, 4).error, HexTextError::OddLength);
    EXPECT_EQ(parseHexStrict("A1BX", keep, 4).error, HexTextError::NonHexCharacter);
    c = parseHexStrict("0102030405", keep, 4);
    EXPECT_EQ(c.error, HexTextError::TooLong);
    // The size passed to describeHexError supplies the "at most" figure.
    EXPECT_EQ(describeHexError(c, "0102030405", 4), "too long: 5 bytes, at most 4");
    // None of the three refusals wrote into keep.
    EXPECT_EQ(toHex(keep, 4), "EEEEEEEE");
}

TEST(HexStrict, LowerAndUpperCaseGiveTheSameBytes) {
    std::uint8_t a[16], b[16];
    ASSERT_TRUE(parseHexStrict("7B21E94C05DA3F86C2907A1D4E6B5F38", a, 16).ok());
    ASSERT_TRUE(parseHexStrict("7b21e94c05da3f86c2907a1d4e6b5f38", b, 16).ok());
    EXPECT_EQ(toHex(a, 16), toHex(b, 16));
}

TEST(HexRoundTrip, RandomBytes) {
    for (int i = 0; i < 200; ++i) {
        // Lengths run from 0 to 199 bytes, so the empty case is included.
        const auto v = randomBytes(static_cast<std::size_t>(i));
        const std::string s = bytesToHex(v);
        EXPECT_TRUE(isHexText(s));
        EXPECT_EQ(hexToBytesLenient(s), v);
    }
}
