// Track text from card decks and the parse of what a reader delivers.
#include "FuzzSupport.h"
#include "TrackFormat.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace korvane::readers;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int track = in.ConsumeIntegralInRange(0, kTrackCount - 1);
    const bool sentinels = in.ConsumeBool();
    const bool decode = in.ConsumeBool();
    const auto conversion = in.ConsumeIntegral<int32_t>();
    const std::string other = in.ConsumeRandomLengthString(128);
    const std::string text = in.ConsumeRemainingBytesAsString();

    const std::string content = stripSentinels(track, text);
    FUZZ_CHECK(content.size() <= text.size() && text.find(content) != std::string::npos);
    if (checkTrackContent(track, content).empty()) {
        // Only checked content reaches a simulated reader.
        const std::string delivered = deliverTrack(track, content, sentinels, decode);
        FUZZ_CHECK(content.empty() || delivered.size() == content.size() + (sentinels ? 2 : 0));
        const std::string masked = maskTrack(track, content);
        FUZZ_CHECK(masked.size() == content.size());
    }

    const std::u16string converted = binaryConvert(text, conversion);
    if (conversion == 1)
        FUZZ_CHECK(converted.size() == 2 * text.size());
    else if (conversion == 2)
        FUZZ_CHECK(converted.size() == 3 * text.size());

    (void)parseIsoCard(text, other);
    (void)parseIsoCard(other, text);
    return 0;
}
