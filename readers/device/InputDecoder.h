#pragma once
// What turns a real reader's raw input into card reads: a pure state machine,
// fed RawInput units in order, never a file descriptor, so that a device and a
// recording of it decode alike. Each kind of reader (wedge, HID, serial) has
// its own; the device source drives it on the Qt event loop.

#include "RawInput.h"
#include "ReaderSource.h"

#include <functional>
#include <string>

namespace korvane::readers {

// One complete swipe as the decoder understood it.
struct DecodedSwipe {
    CardRead read;
    // What the reader sent for this swipe, for the tester to see: the typed
    // text of a wedge reader, a report or frame in hex.
    std::string rawText;
    // Why the read failed as a whole (line too long, short report, input
    // dropped by the kernel); empty when the reader's own data says it all.
    std::string problem;
};

class InputDecoder {
public:
    using Emit = std::function<void(DecodedSwipe)>;

    virtual ~InputDecoder() = default;

    // Takes one unit of input; emits every swipe it completes.
    virtual void feed(const RawInput& input, const Emit& emit) = 0;

    // Milliseconds after the last input at which a swipe in progress ends by
    // itself (a reader that sends no Enter, a frame that never ends), or -1
    // when nothing is in progress.
    virtual int pendingTimeoutMs() const { return -1; }
    // That time has passed without input.
    virtual void timeout(const Emit& /*emit*/) {}

    // Forgets a swipe in progress (device lost, disabled).
    virtual void reset() = 0;

    // Command-driven readers: bytes to send when reading starts, when it stops,
    // and after each swipe to read the next. Empty for readers that just send.
    virtual std::string armCommand() const { return {}; }
    virtual std::string disarmCommand() const { return {}; }
    virtual std::string rearmCommand() const { return {}; }
};

} // namespace korvane::readers
