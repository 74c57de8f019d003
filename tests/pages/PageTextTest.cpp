#include "PageText.h"

#include <gtest/gtest.h>

#include <set>

namespace korvane::pages {
namespace {

struct TextCase {
    const char* table;
    std::optional<std::string_view> (*lookup)(int32_t);
    int32_t value;
    std::optional<std::string_view> text;
};

TEST(PageText, ValueTablesAtAndJustOutsideTheirRanges) {
    const TextCase cases[] = {
        {"CapPowerReporting", capPowerReportingText, -1, std::nullopt},
        {"CapPowerReporting", capPowerReportingText, 0, "NONE"},
        {"CapPowerReporting", capPowerReportingText, 1, "STANDARD"},
        {"CapPowerReporting", capPowerReportingText, 2, "ADANCED"},
        {"CapPowerReporting", capPowerReportingText, 3, std::nullopt},
        {"PowerState", powerStateText, 1999, std::nullopt},
        {"PowerState", powerStateText, 2000, "UNKNOWN"},
        {"PowerState", powerStateText, 2001, "ONLINE"},
        {"PowerState", powerStateText, 2002, "OFF"},
        {"PowerState", powerStateText, 2003, "OFFLINE"},
        {"PowerState", powerStateText, 2004, "OFF_OFFLINE"},
        {"PowerState", powerStateText, 2005, std::nullopt},
        {"PowerState", powerStateText, INT32_MIN, std::nullopt},
        {"State", stateText, 0, std::nullopt},
        {"State", stateText, 1, "CLOSED"},
        {"State", stateText, 2, "IDLE"},
        {"State", stateText, 3, "BUSY"},
        {"State", stateText, 4, "ERROR"},
        {"State", stateText, 5, std::nullopt},
        {"State", stateText, INT32_MAX, std::nullopt},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(c.lookup(c.value), c.text) << c.table << " " << c.value;
    }
}

TEST(PageText, TrackSetTableAndReverseLookupAgree) {
    std::set<int32_t> values;
    for (int position = 0; position < static_cast<int>(TrackSetTable.size()); ++position) {
        const std::optional<int32_t> value = trackSetValue(position);
        ASSERT_TRUE(value);
        EXPECT_EQ(trackSetPosition(*value), position) << TrackSetTable[position].name;
        values.insert(*value);
    }
    // Every nonempty track set 1..15 has exactly one entry.
    EXPECT_EQ(values, (std::set<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(TrackSetTable[11].name, "MSR_TR_1_2_4");
    EXPECT_EQ(trackSetPosition(11), 11);
    EXPECT_EQ(trackSetPosition(3), 4); // MSR_TR_1_2

    for (int32_t outside : {0, -1, 16, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(trackSetPosition(outside), -1) << outside;
    }
    EXPECT_FALSE(trackSetValue(-1));
    EXPECT_FALSE(trackSetValue(15));
}

TEST(PageText, TracksToReadAfterOpenDropsTrackThree) {
    EXPECT_EQ(tracksToReadAfterOpen(15), 11);
    EXPECT_EQ(tracksToReadAfterOpen(7), 3);
    EXPECT_EQ(tracksToReadAfterOpen(4), 0);
    EXPECT_EQ(tracksToReadAfterOpen(3), -1);
    EXPECT_EQ(tracksToReadAfterOpen(INT32_MIN), INT32_MIN); // no overflow
}

TEST(PageText, DelMarkUp) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"1234", "1234"},
        {"12\x7F"
         "34",
         "12\\7F34"},
        {"\x7F\x7F\x7F", "\\7F\\7F\\7F"},
        {"\x7F", "\\7F"},
        {"a\tb\x01\x7E\x80", "a\tb\x01\x7E\x80"}, // only DEL is marked up
        {std::string("x\0y", 3), std::string("x\0y", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(markUpDel(c.in), c.out);
    }
    const std::string allDel(1000, '\x7F');
    EXPECT_EQ(markUpDel(allDel).size(), 3000u);
}

TEST(PageText, CardPropertyListSplit) {
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(splitCardPropertyList(""), Pieces{});
    EXPECT_EQ(splitCardPropertyList("A"), Pieces{"A"});
    EXPECT_EQ(splitCardPropertyList("Zeta,Alpha"), (Pieces{"Zeta", "Alpha"}));
    EXPECT_EQ(splitCardPropertyList("A,B,"), (Pieces{"A", "B", ""}));
    EXPECT_EQ(splitCardPropertyList(","), (Pieces{"", ""}));
    EXPECT_EQ(splitCardPropertyList("A,,B"), (Pieces{"A", "", "B"}));
    EXPECT_EQ(splitCardPropertyList(" A , B "), (Pieces{" A ", " B "}));
}

} // namespace
} // namespace korvane::pages
