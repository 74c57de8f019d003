// A HID card reader's reports, in both layouts, and hid-recorder recordings.
#include "FuzzSupport.h"
#include "HidRecorderFormat.h"
#include "HidReport.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace korvane::readers;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool asRecording = in.ConsumeBool();
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    if (asRecording) {
        const HidRecorderFormat format;
        std::string error;
        const auto recording = format.parse(bytes, error);
        FUZZ_CHECK(recording.has_value() == error.empty());
        FUZZ_CHECK(recording || error.rfind("line ", 0) == 0);
        if (recording) {
            // What it read, written again, reads back alike.
            std::string text = format.header(recording->device);
            for (const RawInput& input : recording->inputs)
                text += format.line(input, 0);
            std::string again;
            const auto reread = format.parse(text, again);
            FUZZ_CHECK(reread.has_value());
            FUZZ_CHECK(reread->inputs == recording->inputs);
            FUZZ_CHECK(reread->device.descriptor == recording->device.descriptor);
        }
        return 0;
    }

    for (const HidFormat format : {HidFormat::Plain337, HidFormat::Secure887}) {
        const DecodedSwipe swipe = parseHidReport(format, bytes);
        FUZZ_CHECK(swipe.rawText.size() == 2 * bytes.size());
        FUZZ_CHECK(swipe.read.failed != swipe.problem.empty());
        FUZZ_CHECK((swipe.read.tracksRead & ~0x7u) == 0);
        for (size_t t = 0; t < 3; ++t) {
            const bool read = swipe.read.tracksRead & (1u << t);
            FUZZ_CHECK(read ||
                       (swipe.read.tracks[t].empty() && swipe.read.errors[t] == TrackError::None));
            FUZZ_CHECK(swipe.read.errors[t] == TrackError::None || swipe.read.tracks[t].empty());
            FUZZ_CHECK(swipe.read.tracks[t].size() <= 110);
        }
        if (swipe.read.sealed) {
            FUZZ_CHECK(format == HidFormat::Secure887);
            FUZZ_CHECK(swipe.read.sealed->ksnHex.size() == 20);
            for (size_t t = 0; t < 3; ++t) {
                const size_t cipherBytes = swipe.read.sealed->cipherHex[t].size() / 2;
                const auto clear = static_cast<size_t>(swipe.read.sealed->clearLengths[t]);
                FUZZ_CHECK(cipherBytes % 8 == 0 && cipherBytes <= 112);
                FUZZ_CHECK(cipherBytes == (clear + 7) / 8 * 8);
            }
        }
    }
    return 0;
}
