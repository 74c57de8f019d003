// The DEL mark-up of track data and the split of CardPropertyList, both shown
// as the reader sends them.
#include "FuzzSupport.h"
#include "PageText.h"

#include <algorithm>
#include <string_view>

using namespace korvane::pages;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::string marked = markUpDel(text);
    const auto dels = static_cast<size_t>(std::count(text.begin(), text.end(), '\x7F'));
    FUZZ_CHECK(marked.size() == size + 2 * dels);
    FUZZ_CHECK(marked.find('\x7F') == std::string::npos);

    const std::vector<std::string> pieces = splitCardPropertyList(text);
    if (text.empty()) {
        FUZZ_CHECK(pieces.empty());
    } else {
        const auto commas = static_cast<size_t>(std::count(text.begin(), text.end(), ','));
        FUZZ_CHECK(pieces.size() == commas + 1);
        std::string joined;
        for (size_t i = 0; i < pieces.size(); ++i)
            joined += (i ? "," : "") + pieces[i];
        FUZZ_CHECK(joined == text);
    }

    // The value tables take any number the control may answer.
    if (size >= 4) {
        int32_t value = 0;
        std::memcpy(&value, data, sizeof value);
        (void)capPowerReportingText(value);
        (void)powerStateText(value);
        (void)stateText(value);
        const int position = trackSetPosition(value);
        FUZZ_CHECK(position >= -1 && position < static_cast<int>(TrackSetTable.size()));
        if (position >= 0)
            FUZZ_CHECK(trackSetValue(position) == value);
        (void)trackSetValue(value);
        FUZZ_CHECK(tracksToReadAfterOpen(value) <= value);
    }
    return 0;
}
