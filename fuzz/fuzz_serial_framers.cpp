// The serial readers' framings, fed arbitrary bytes cut at arbitrary points,
// and the serial recording format. Cutting must not change what is decoded.
#include "EscReadDecoder.h"
#include "FuzzSupport.h"
#include "SerialRecordingFormat.h"
#include "StxEtxDecoder.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

using namespace korvane::readers;

namespace {

struct Seen {
    bool failed;
    uint32_t tracksRead;
    std::array<std::string, kTrackCount> tracks;
    std::array<TrackError, kTrackCount> errors;
    std::string rawText;
    bool operator==(const Seen&) const = default;
};

void check(const DecodedSwipe& swipe) {
    FUZZ_CHECK(!swipe.read.failed || (swipe.read.tracksRead == 0 && !swipe.problem.empty()));
    for (const std::string& track : swipe.read.tracks)
        FUZZ_CHECK(track.size() <= StxEtxDecoder::kMaxFrame);
    // At most 512 bytes shown, each as at most five characters ("<NUL>").
    FUZZ_CHECK(swipe.rawText.size() <= 5 * 512 + 64);
}

std::vector<Seen> decode(InputDecoder& decoder, const std::string& stream,
                         const std::vector<size_t>& cuts) {
    std::vector<Seen> seen;
    const auto emit = [&](DecodedSwipe s) {
        check(s);
        seen.push_back({s.read.failed, s.read.tracksRead, s.read.tracks, s.read.errors, s.rawText});
    };
    decoder.reset();
    size_t from = 0;
    for (const size_t cut : cuts) {
        decoder.feed(RawInput{0, 0, 0, 0, stream.substr(from, cut - from)}, emit);
        from = cut;
        const int pending = decoder.pendingTimeoutMs();
        FUZZ_CHECK(pending == -1 || pending > 0);
    }
    decoder.feed(RawInput{0, 0, 0, 0, stream.substr(from)}, emit);
    // A pending swipe ends by its timeout, once.
    const size_t before = seen.size();
    if (decoder.pendingTimeoutMs() >= 0) {
        decoder.timeout(emit);
        FUZZ_CHECK(seen.size() == before + 1 && seen.back().failed);
    }
    FUZZ_CHECK(decoder.pendingTimeoutMs() == -1);
    return seen;
}

void decodeBoth(const std::string& stream, const std::vector<size_t>& cuts) {
    StxEtxDecoder frames;
    EscReadDecoder answers;
    FUZZ_CHECK(decode(frames, stream, cuts) == decode(frames, stream, {}));
    FUZZ_CHECK(decode(answers, stream, cuts) == decode(answers, stream, {}));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int cutCount = in.ConsumeIntegralInRange(0, 8);
    std::vector<size_t> cutSeeds;
    for (int i = 0; i < cutCount; ++i)
        cutSeeds.push_back(in.ConsumeIntegral<uint16_t>());
    const std::string stream = in.ConsumeRemainingBytesAsString();

    std::vector<size_t> cuts;
    for (const size_t seed : cutSeeds)
        cuts.push_back(stream.empty() ? 0 : seed % (stream.size() + 1));
    std::sort(cuts.begin(), cuts.end());
    decodeBoth(stream, cuts);

    // The same bytes as a recording: what parses writes back and parses alike.
    const SerialRecordingFormat format;
    std::string error;
    if (const auto recording = format.parse(stream, error)) {
        FUZZ_CHECK(error.empty());
        std::string text = format.header(recording->device);
        for (const RawInput& input : recording->inputs)
            text += format.line(input, 0);
        std::string again;
        const auto reread = format.parse(text, again);
        FUZZ_CHECK(reread.has_value());
        FUZZ_CHECK(reread->inputs == recording->inputs);
        FUZZ_CHECK(reread->device.vendor == recording->device.vendor &&
                   reread->device.product == recording->device.product);
        std::string played;
        for (const RawInput& input : recording->inputs)
            played += input.bytes;
        decodeBoth(played, {});
    } else {
        FUZZ_CHECK(error.rfind("line ", 0) == 0);
    }
    return 0;
}
