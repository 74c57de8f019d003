/*
 * Maps raw property values to display texts and list positions, and reshapes card strings for
 * display; each function works on its argument alone.
 */
#include "PageText.h"

namespace korvane::pages {

std::optional<std::string_view> capPowerReportingText(int32_t value) {
    // "ADANCED" is what testers' scripts look for; keep it as it stands.
    static constexpr std::array<std::string_view, 3> texts{"NONE", "STANDARD", "ADANCED"};
    if (value < 0 || value >= static_cast<int32_t>(texts.size())) {
        return std::nullopt;
    }
    return texts[static_cast<size_t>(value)];
}

std::optional<std::string_view> powerStateText(int32_t value) {
    static constexpr std::array<std::string_view, 5> texts{"UNKNOWN", "ONLINE", "OFF", "OFFLINE",
                                                           "OFF_OFFLINE"};
    constexpr int32_t first = 2000;
    // Values below 2000 or past the table give nothing; 2003, for example, is index 3, OFFLINE.
    if (value < first || value - first >= static_cast<int32_t>(texts.size())) {
        return std::nullopt;
    }
    return texts[static_cast<size_t>(value - first)];
}

std::optional<std::string_view> stateText(int32_t value) {
    static constexpr std::array<std::string_view, 4> texts{"CLOSED", "IDLE", "BUSY", "ERROR"};
    // State counts from 1, so 1 is CLOSED and 4 is ERROR.
    if (value < 1 || value > static_cast<int32_t>(texts.size())) {
        return std::nullopt;
    }
    return texts[static_cast<size_t>(value - 1)];
}

std::optional<int32_t> trackSetValue(int position) {
    if (position < 0 || position >= static_cast<int>(TrackSetTable.size())) {
        return std::nullopt;
    }
    return TrackSetTable[static_cast<size_t>(position)].value;
}

int trackSetPosition(int32_t value) {
    // Linear search in list order; value 5 is found at position 5 (MSR_TR_1_3), while 0 matches no
    // row.
    for (size_t i = 0; i < TrackSetTable.size(); ++i) {
        if (TrackSetTable[i].value == value) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string markUpDel(std::string_view text) {
    std::string out;
    // The reserve covers the usual case; each DEL makes the result two characters longer.
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\x7F') {
            out += "\\7F";
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> splitCardPropertyList(std::string_view list) {
    std::vector<std::string> pieces;
    // Without this return the loop would yield one empty piece.
    if (list.empty()) {
        return pieces;
    }
    // For example, "a,,b," gives "a", "", "b" and then a final "" once no comma is left.
    for (;;) {
        const size_t comma = list.find(',');
        if (comma == std::string_view::npos) {
            pieces.emplace_back(list);
            return pieces;
        }
        pieces.emplace_back(list.substr(0, comma));
        list.remove_prefix(comma + 1);
    }
}

} // namespace korvane::pages
