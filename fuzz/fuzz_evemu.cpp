// evemu recordings of keyboard-wedge readers: the parse, its round trip
// through the writer, and everything parsed fed to a decoder with a US layout.
#include "EvemuFormat.h"
#include "FuzzSupport.h"
#include "WedgeDecoder.h"

#include <memory>
#include <string>

using namespace korvane::readers;

namespace {

WedgeDecoder& decoder() {
    static WedgeDecoder* d = [] {
        std::string error;
        auto layout = KeyboardLayout::create("us", error);
        if (!layout) {
            std::fprintf(stderr, "no US layout: %s\n", error.c_str());
            std::abort();
        }
        return new WedgeDecoder(std::move(layout), 250);
    }();
    return *d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const EvemuFormat format;
    std::string error;
    const auto recording = format.parse(text, error);
    if (!recording) {
        FUZZ_CHECK(error.rfind("line ", 0) == 0);
        return 0;
    }

    // What the writer writes of it reads back as the same inputs.
    std::string written = format.header(recording->device);
    for (const RawInput& in : recording->inputs)
        written += format.line(in, 0);
    std::string again;
    const auto reread = format.parse(written, again);
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(reread->inputs == recording->inputs);
    FUZZ_CHECK(reread->device.vendor == recording->device.vendor &&
               reread->device.product == recording->device.product);

    WedgeDecoder& d = decoder();
    d.reset();
    const InputDecoder::Emit sink = [](DecodedSwipe swipe) {
        FUZZ_CHECK(swipe.rawText.size() <= WedgeDecoder::kMaxLine);
        FUZZ_CHECK(swipe.read.failed != swipe.problem.empty());
    };
    for (const RawInput& in : recording->inputs) {
        d.feed(in, sink);
        FUZZ_CHECK(d.pendingText().size() <= WedgeDecoder::kMaxLine);
    }
    if (d.pendingTimeoutMs() >= 0)
        d.timeout(sink);
    FUZZ_CHECK(d.pendingTimeoutMs() == -1);
    return 0;
}
