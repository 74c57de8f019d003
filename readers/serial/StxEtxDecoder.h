#pragma once
// The decoder of serial readers that send each swipe by themselves as one
// frame: STX, the track text ("%...?;...?+...?", a failed track as "E"), an
// optional card-sensor byte, CR, ETX. Bytes between frames are ignored. A
// frame that is broken off (a new STX before its ETX, longer than kMaxFrame
// bytes, or unfinished kPendingMs after its last byte) is a failed read: the
// tester sees that a swipe was lost rather than nothing at all.

#include "InputDecoder.h"

#include <string>
#include <string_view>

namespace korvane::readers {

class StxEtxDecoder : public InputDecoder {
public:
    static constexpr size_t kMaxFrame = 4096; // bytes between STX and ETX
    static constexpr int kPendingMs = 2000;

    void feed(const RawInput& input, const Emit& emit) override;
    int pendingTimeoutMs() const override { return m_inFrame ? kPendingMs : -1; }
    void timeout(const Emit& emit) override;
    void reset() override;

    // The track text of a frame's contents (between STX and ETX): without the
    // trailing CR (or CR LF) and the card-sensor byte before it. A sensor byte
    // is a byte that cannot be part of track text (a control byte or one
    // above 7Eh); a printable byte after the last end sentinel is that
    // track's LRC.
    static std::string_view trackText(std::string_view frame);

private:
    void complete(const Emit& emit);
    void drop(const Emit& emit, std::string problem);

    bool m_inFrame = false;
    std::string m_frame; // contents after STX so far
};

} // namespace korvane::readers
