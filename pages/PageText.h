#pragma once
// What the pages show for the values they read: value-text tables, list
// entries, the track set table, the DEL mark-up and the card property split.
// Plain functions over plain strings, so they can be tested and fuzzed alone.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::pages {

// Texts of CapPowerReporting 0..2, PowerState 2000..2004 and State 1..4;
// nothing for a value outside its table (the field then keeps its text).
std::optional<std::string_view> capPowerReportingText(int32_t value);
std::optional<std::string_view> powerStateText(int32_t value);
std::optional<std::string_view> stateText(int32_t value);

// List entries, in list order; a property's value is the entry's position.
inline constexpr std::array<std::string_view, 2> PowerNotifyEntries{"DISABLED", "ENABLED"};
inline constexpr std::array<std::string_view, 2> ErrorReportingTypeEntries{"MSR_ERT_CARD",
                                                                           "MSR_ERT_TRACK"};
inline constexpr std::array<std::string_view, 3> BinaryConversionEntries{
    "OPOS_BC_NONE", "OPOS_BC_NIBBLE", "OPOS_BC_DECIMAL"};

// The TracksToRead list: entry text and track set value (track 1 = 1,
// track 2 = 2, track 3 = 4, track 4 = 8, added together).
struct TrackSet {
    std::string_view name;
    int32_t value;
};
inline constexpr std::array<TrackSet, 15> TrackSetTable{{
    {"MSR_TR_1", 1},
    {"MSR_TR_2", 2},
    {"MSR_TR_3", 4},
    {"MSR_TR_4", 8},
    {"MSR_TR_1_2", 3},
    {"MSR_TR_1_3", 5},
    {"MSR_TR_1_4", 9},
    {"MSR_TR_2_3", 6},
    {"MSR_TR_2_4", 10},
    {"MSR_TR_3_4", 12},
    {"MSR_TR_1_2_3", 7},
    {"MSR_TR_1_2_4", 11},
    {"MSR_TR_1_3_4", 13},
    {"MSR_TR_2_3_4", 14},
    {"MSR_TR_1_2_3_4", 15},
}};

// Value of the list position; nothing for a position outside the list.
std::optional<int32_t> trackSetValue(int position);
// List position of a track set value, -1 (no selection) for 0 and for values
// outside 1..15.
int trackSetPosition(int32_t value);

// TracksToRead after Open: the value read less track 3's 4.
inline constexpr int32_t tracksToReadAfterOpen(int32_t value) {
    return value >= INT32_MIN + 4 ? value - 4 : value;
}

// Every DEL (0x7F) becomes the three characters "\7F"; all else is unchanged.
std::string markUpDel(std::string_view text);

// Splits CardPropertyList at every comma, pieces untrimmed; a comma at the end
// or two in a row give empty pieces. An empty string gives no piece at all.
std::vector<std::string> splitCardPropertyList(std::string_view list);

} // namespace korvane::pages
