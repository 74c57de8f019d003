#pragma once
// One unit of input as a real reader's device delivers it, with the time it
// arrived. Keyboard-wedge readers deliver input events (type, code, value);
// HID readers deliver whole reports and serial readers chunks of bytes.
// Devices and recordings produce the same units, so decoders never see where
// the input came from.

#include <cstdint>
#include <string>

namespace korvane::readers {

struct RawInput {
    int64_t timeUs = 0; // microseconds on the source's own clock
    // An input event (EV_KEY, EV_SYN, ...): wedge readers.
    uint16_t type = 0;
    uint16_t code = 0;
    int32_t value = 0;
    // A report or received bytes: HID and serial readers.
    std::string bytes;

    bool operator==(const RawInput&) const = default;
};

} // namespace korvane::readers
