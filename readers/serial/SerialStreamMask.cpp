#include "SerialStreamMask.h"

#include "CardDataMask.h"
#include "StxEtxDecoder.h"
#include "TrackText.h"

#include <cctype>

namespace korvane::readers {

namespace {

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr char kEsc = 0x1B;
constexpr char kFs = 0x1C;

void maskBetweenFrames(std::string& out, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (std::isalnum(static_cast<unsigned char>(out[i])))
            out[i] = control::kMaskDigit;
}

// Each STX ... ETX (or up to the next STX, or the end): its track text masked,
// the sensor byte and line end after it kept.
std::string maskStxEtx(std::string_view bytes) {
    std::string out(bytes);
    size_t at = 0;
    while (at < out.size()) {
        const size_t stx = out.find(kStx, at);
        maskBetweenFrames(out, at, stx == std::string::npos ? out.size() : stx);
        if (stx == std::string::npos)
            break;
        const size_t begin = stx + 1;
        size_t end = begin;
        while (end < out.size() && out[end] != kEtx && out[end] != kStx)
            ++end;
        const std::string_view frame(bytes.substr(begin, end - begin));
        const std::string masked = maskTrackText(StxEtxDecoder::trackText(frame));
        out.replace(begin, masked.size(), masked);
        at = end < out.size() && out[end] == kEtx ? end + 1 : end;
    }
    return out;
}

bool keptInTrackData(char c) {
    return c == '%' || c == ';' || c == '+' || c == '?';
}

// Each ESC and the byte after it (a track marker, the "s" of an answer, its
// status) stay; the data after a track marker up to the next ESC or FS is
// masked as that track, its sentinels kept; other bytes as between frames.
std::string maskEscRead(std::string_view bytes) {
    std::string out(bytes);
    size_t at = 0;
    while (at < out.size()) {
        const size_t esc = out.find(kEsc, at);
        maskBetweenFrames(out, at, esc == std::string::npos ? out.size() : esc);
        if (esc == std::string::npos || esc + 1 >= out.size())
            break;
        const auto marker = static_cast<unsigned char>(out[esc + 1]);
        const size_t begin = esc + 2;
        size_t end = begin;
        while (end < out.size() && out[end] != kEsc && out[end] != kFs)
            ++end;
        if (marker >= 1 && marker <= 3) {
            const std::string_view data = bytes.substr(begin, end - begin);
            const std::string masked = control::maskTrackData(marker - 1, data);
            for (size_t i = 0; i < data.size(); ++i)
                if (!keptInTrackData(data[i]))
                    out[begin + i] = masked[i];
        } else {
            maskBetweenFrames(out, begin, end);
        }
        at = end < out.size() && out[end] == kFs ? end + 1 : end;
    }
    return out;
}

} // namespace

std::string maskSerialStream(SerialFraming framing, std::string_view bytes) {
    return framing == SerialFraming::StxEtx ? maskStxEtx(bytes) : maskEscRead(bytes);
}

std::vector<RawInput> maskSerialInputs(SerialFraming framing, std::vector<RawInput> inputs) {
    std::string stream;
    for (const RawInput& input : inputs)
        stream += input.bytes;
    const std::string masked = maskSerialStream(framing, stream);
    size_t at = 0;
    for (RawInput& input : inputs) {
        input.bytes = masked.substr(at, input.bytes.size());
        at += input.bytes.size();
    }
    return inputs;
}

} // namespace korvane::readers
