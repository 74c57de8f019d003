// Track characters, sentinels, raw values, conversion, masking and the ISO
// parse, as pure functions.

#include "TrackFormat.h"

#include <gtest/gtest.h>

namespace korvane::readers {
namespace {

TEST(TrackFormat, CharacterRulesPerTrack) {
    EXPECT_EQ(checkTrackContent(0, "B4111^A/B^3012"), "");
    EXPECT_NE(checkTrackContent(0, "b4111"), "") << "no lower case on track 1";
    EXPECT_NE(checkTrackContent(0, "B41?11"), "") << "an end sentinel inside the data";
    EXPECT_NE(checkTrackContent(1, "4111^"), "") << "track 2 is numeric";
    EXPECT_NE(checkTrackContent(1, std::string(38, '1')), "") << "too long";
    EXPECT_EQ(checkTrackContent(3, "JIS TEXT 01"), "");
    EXPECT_EQ(stripSentinels(0, "%B1?"), "B1");
    EXPECT_EQ(stripSentinels(1, "4111=30"), "4111=30");
}

TEST(TrackFormat, RawValuesAndConversions) {
    EXPECT_EQ(deliverTrack(0, "B1", true, false), std::string("\x05\x22\x11\x1F", 4));
    EXPECT_EQ(deliverTrack(1, "41=", true, false), std::string("\x0B\x04\x01\x0D\x0F", 5));
    EXPECT_EQ(deliverTrack(0, " ", false, false), std::string(1, '\0'));
    EXPECT_EQ(deliverTrack(1, "", true, true), "") << "a blank track gets no sentinels";
    EXPECT_EQ(binaryConvert(std::string("\x00\xFF", 2), 0), std::u16string(u"\u0000\u00ff", 2));
    EXPECT_EQ(binaryConvert("\xAB\x01", 1), u":;01");
    EXPECT_EQ(binaryConvert("\xFF\x07", 2), u"255007");
}

TEST(TrackFormat, MaskingKeepsFirstSixAndLastFour) {
    EXPECT_EQ(maskTrack(0, "B4111111111111111^TEST/CARD^3012101123400000000"),
              "B411111******1111^TEST/CARD^3012101************");
    EXPECT_EQ(maskTrack(1, "4111111111111111=30121011234"), "4111110000001111=30121010000");
    EXPECT_EQ(maskTrack(2, "0123=45"), "0123=45");
    // Track 3: the account number after the format code; the rest stays.
    EXPECT_EQ(maskTrack(2, "014111111111111111=724724100000000000030300"),
              "014111110000001111=724724100000000000030300");
    EXPECT_EQ(maskTrack(2, "01411111111111"), "01411111111111") << "no separator";
    EXPECT_EQ(maskTrack(3, "4111111111111111=1"), "4111111111111111=1");
    EXPECT_EQ(maskTrack(1, "no separator"), "no separator");
}

struct ParseCase {
    const char* track1;
    const char* track2;
    ParsedCard expected;
};

TEST(TrackFormat, IsoParse) {
    const ParseCase cases[] = {
        {"B4111111111111111^TEST/CARD^3012101123400000000",
         "4111111111111111=30121011234",
         {true, "4111111111111111", "3012", "101", "TEST", "", "CARD", "", "", "123400000000",
          "1234"}},
        {"B5555555555554444^PUBLIC JR/JOHN Q.MR^2812101000",
         "",
         {true, "5555555555554444", "2812", "101", "PUBLIC", "JR", "JOHN", "Q", "MR", "000", ""}},
        {"",
         "3530111333300000=2611101000000000",
         {true, "3530111333300000", "2611", "101", "", "", "", "", "", "", "000000000"}},
        {"B4111^SHORT", "", {false, "", "", "", "", "", "", "", "", "", ""}},
        {"", "=2611", {false, "", "", "", "", "", "", "", "", "", ""}},
        {"B4111^ONLYSURNAME^30",
         "",
         {true, "4111", "30", "", "ONLYSURNAME", "", "", "", "", "", ""}},
        // Absent expiry or service code: a field separator in its place.
        {"B4111111111111111^DOE/JOHN^^^DISC",
         "4111111111111111===DISC2",
         {true, "4111111111111111", "", "", "DOE", "", "JOHN", "", "", "DISC", "DISC2"}},
        {"B4111111111111111^DOE/JOHN^^101DISC",
         "4111111111111111=3012=DISC2",
         {true, "4111111111111111", "", "101", "DOE", "", "JOHN", "", "", "DISC", "DISC2"}},
        {"",
         "4111111111111111=3012=7",
         {true, "4111111111111111", "3012", "", "", "", "", "", "", "", "7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.track1) + " | " + c.track2);
        const ParsedCard p = parseIsoCard(c.track1, c.track2);
        const ParsedCard& e = c.expected;
        EXPECT_EQ(p.valid, e.valid);
        if (!e.valid)
            continue;
        EXPECT_EQ(p.accountNumber, e.accountNumber);
        EXPECT_EQ(p.expirationDate, e.expirationDate);
        EXPECT_EQ(p.serviceCode, e.serviceCode);
        EXPECT_EQ(p.surname, e.surname);
        EXPECT_EQ(p.suffix, e.suffix);
        EXPECT_EQ(p.firstName, e.firstName);
        EXPECT_EQ(p.middleInitial, e.middleInitial);
        EXPECT_EQ(p.title, e.title);
        EXPECT_EQ(p.track1Discretionary, e.track1Discretionary);
        EXPECT_EQ(p.track2Discretionary, e.track2Discretionary);
    }
}

} // namespace
} // namespace korvane::readers
