#include "StxEtxDecoder.h"

#include "ByteText.h"
#include "TrackText.h"

namespace korvane::readers {

namespace {
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;

std::string framed(std::string_view contents, bool ended) {
    return "<STX>" + showBytes(contents) + (ended ? "<ETX>" : "");
}
} // namespace

void StxEtxDecoder::feed(const RawInput& input, const Emit& emit) {
    for (const char b : input.bytes) {
        if (!m_inFrame) {
            if (b == kStx) {
                m_inFrame = true;
                m_frame.clear();
            }
            continue; // anything else between frames: noise, ignored
        }
        if (b == kStx) {
            drop(emit, "the reader started a new frame (STX) before this one ended (ETX)");
            m_inFrame = true;
            continue;
        }
        if (b == kEtx) {
            complete(emit);
            continue;
        }
        if (m_frame.size() >= kMaxFrame) {
            // The rest of it up to ETX is skipped as noise between frames.
            drop(emit,
                 "frame longer than " + std::to_string(kMaxFrame) + " bytes without an end (ETX)");
            continue;
        }
        m_frame += b;
    }
}

void StxEtxDecoder::timeout(const Emit& emit) {
    if (m_inFrame)
        drop(emit, "frame not finished (no ETX) " + std::to_string(kPendingMs / 1000) +
                       " s after its last byte");
}

void StxEtxDecoder::reset() {
    m_inFrame = false;
    m_frame.clear();
    m_frame.shrink_to_fit();
}

std::string_view StxEtxDecoder::trackText(std::string_view frame) {
    while (!frame.empty() && (frame.back() == '\r' || frame.back() == '\n'))
        frame.remove_suffix(1);
    if (!frame.empty()) {
        const auto last = static_cast<unsigned char>(frame.back());
        if (last < 0x20 || last > 0x7E)
            frame.remove_suffix(1);
    }
    return frame;
}

void StxEtxDecoder::complete(const Emit& emit) {
    DecodedSwipe swipe;
    swipe.read = splitTrackText(trackText(m_frame));
    swipe.rawText = framed(m_frame, true);
    m_inFrame = false;
    m_frame.clear();
    emit(std::move(swipe));
}

void StxEtxDecoder::drop(const Emit& emit, std::string problem) {
    DecodedSwipe swipe;
    swipe.read.failed = true;
    swipe.rawText = framed(m_frame, false);
    swipe.problem = std::move(problem);
    m_inFrame = false;
    m_frame.clear();
    emit(std::move(swipe));
}

} // namespace korvane::readers
