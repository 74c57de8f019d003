// The text fields shared by the recording formats: each bound is exact, so a
// format that asks for four digits never takes five, and no value overflows.
#include "RecordingText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace korvane::readers;

TEST(RecordingText, WordsSplitOnBlanksAndOptionallyStopAtAComment) {
    using Words = std::vector<std::string_view>;
    EXPECT_EQ(splitWords("  a\tbc  d "), (Words{"a", "bc", "d"}));
    EXPECT_EQ(splitWords("a#b c"), (Words{"a#b", "c"}));
    EXPECT_EQ(splitWords("a#b c", SIZE_MAX, true), (Words{"a"}));
    EXPECT_EQ(splitWords(" # c", SIZE_MAX, true), Words{});
    EXPECT_EQ(splitWords("a b c d", 2), (Words{"a", "b"}));
    EXPECT_EQ(splitWords(""), Words{});
}

TEST(RecordingText, NumbersKeepTheirDigitBounds) {
    struct Hex {
        const char* text;
        size_t minDigits, maxDigits;
        std::optional<uint32_t> value;
    };
    for (const Hex& c : std::vector<Hex>{{"0", 1, 4, 0u},
                                         {"fFfF", 1, 4, 0xFFFFu},
                                         {"12345", 1, 4, std::nullopt},
                                         {"", 0, 4, std::nullopt},
                                         {"123", 4, 4, std::nullopt},
                                         {"0c2e", 4, 4, 0x0C2Eu},
                                         {"1g", 1, 4, std::nullopt},
                                         {"-1", 1, 4, std::nullopt},
                                         {"ffffffff", 1, 8, 0xFFFFFFFFu},
                                         {"100000000", 1, 9, std::nullopt}})
        EXPECT_EQ(hexNumber(c.text, c.minDigits, c.maxDigits), c.value) << c.text;

    EXPECT_EQ(hexByte("a5"), uint8_t{0xA5});
    EXPECT_EQ(hexByte("5"), std::nullopt);
    EXPECT_EQ(hexByte("5 "), std::nullopt);

    EXPECT_EQ(decimalNumber("000123", 6), 123u);
    EXPECT_EQ(decimalNumber("1234567", 6), std::nullopt);
    EXPECT_EQ(decimalNumber("+1", 6), std::nullopt);
    EXPECT_EQ(decimalNumber("9999999999999999999", 19), 9999999999999999999u);
    EXPECT_EQ(decimalNumber("99999999999999999999", 25), std::nullopt);
}

TEST(RecordingText, ByteWordsNameTheFirstBadWord) {
    const std::vector<std::string_view> good{"00", "7f", "FF"};
    size_t bad = 99;
    EXPECT_EQ(hexByteWords(good, bad), std::string("\x00\x7f\xff", 3));
    const std::vector<std::string_view> broken{"00", "7", "zz"};
    EXPECT_EQ(hexByteWords(broken, bad), std::nullopt);
    EXPECT_EQ(bad, 1u);
    EXPECT_EQ(spacedHex(std::string("\x00\xab", 2)), " 00 ab");
}

TEST(RecordingText, TimeStampsNeedSixMicrosecondDigitsAndBoundedSeconds) {
    struct Case {
        const char* text;
        size_t maxSecondDigits;
        int64_t maxSeconds;
        std::optional<int64_t> us;
    };
    for (const Case& c :
         std::vector<Case>{{"1.250000", 9, 999999999, 1'250'000},
                           {"000012.000001", 12, 999'999'999'999, 12'000'001},
                           {"1.25", 9, 999999999, std::nullopt},
                           {"1.2500000", 9, 999999999, std::nullopt},
                           {".250000", 9, 999999999, std::nullopt},
                           {"1250000", 9, 999999999, std::nullopt},
                           {"1.2500x0", 9, 999999999, std::nullopt},
                           {"1.000.00", 9, 999999999, std::nullopt},
                           {"1234567890.000000", 9, 999999999, std::nullopt},
                           {"10000000000.000000", 11, 10'000'000'000, 10'000'000'000'000'000},
                           {"10000000001.000000", 11, 10'000'000'000, std::nullopt},
                           {"999999999999.999999", 12, 999'999'999'999, 999'999'999'999'999'999}})
        EXPECT_EQ(timeStampUs(c.text, c.maxSecondDigits, c.maxSeconds), c.us) << c.text;
}

TEST(RecordingText, NamesStayOnOneLineAndErrorsNameTheLine) {
    EXPECT_EQ(oneLine(std::string("a\nb\tc\x7f", 6)), "a b c ");
    EXPECT_EQ(lineError(7, "bad"), "line 7: bad");
}

TEST(RecordingText, TimeStampsAreWrittenAsTheyAreRead) {
    EXPECT_EQ(timeStampText(1'250'000), "1.250000");
    EXPECT_EQ(timeStampText(12'000'001, 6), "000012.000001");
    EXPECT_EQ(timeStampText(0), "0.000000");
    EXPECT_EQ(timeStampText(-5), "0.000000");
    EXPECT_EQ(timeStampText(999'999'999'999'999'999, 6), "999999999999.999999");
    EXPECT_EQ(timeStampUs(timeStampText(10'000'000'000'000'000), 11, 10'000'000'000),
              10'000'000'000'000'000);
}

TEST(RecordingText, LinesAreNumberedWithoutTheirEnds) {
    std::vector<std::pair<size_t, std::string>> lines;
    EXPECT_TRUE(forEachLine("a\r\n\nb", [&](size_t n, std::string_view line) {
        lines.emplace_back(n, line);
        return true;
    }));
    EXPECT_EQ(lines, (std::vector<std::pair<size_t, std::string>>{{1, "a"}, {2, ""}, {3, "b"}}));
    size_t seen = 0;
    EXPECT_FALSE(forEachLine("x\ny\nz\n", [&](size_t n, std::string_view) {
        seen = n;
        return n < 2;
    }));
    EXPECT_EQ(seen, 2u) << "stopped at the line that said so";
    EXPECT_TRUE(forEachLine("", [](size_t, std::string_view) { return false; }));
}
