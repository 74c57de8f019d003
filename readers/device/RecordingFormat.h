#pragma once
// A text format in which a kind of reader's raw input is recorded and played
// back: evemu for wedge readers, hid-recorder for HID readers, our own for
// serial readers. Parsing is strict and bounded: a bad line is reported with
// its number, never half-applied.

#include "RawInput.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::readers {

// What is known of the device a recording was made from (for its header).
struct DeviceIdentity {
    std::string name;      // as the device reports it
    std::string node;      // /dev/input/event5, /dev/hidraw0, /dev/ttyUSB0
    std::string physical;  // physical path, when known
    uint16_t bus = 0x0003; // BUS_USB
    uint16_t vendor = 0;
    uint16_t product = 0;
    uint16_t version = 0;
    std::string descriptor; // HID report descriptor bytes, when known
};

struct Recording {
    DeviceIdentity device;
    std::vector<RawInput> inputs; // in order; times as recorded
};

class RecordingFormat {
public:
    virtual ~RecordingFormat() = default;

    // The file name suffix offered when saving, with its dot (".evemu").
    virtual std::string suffix() const = 0;
    // A whole recording, or nullopt and error set to "line N: reason".
    virtual std::optional<Recording> parse(std::string_view text, std::string& error) const = 0;
    // The header a new recording of this device starts with.
    virtual std::string header(const DeviceIdentity& device) const = 0;
    // One input as a line (with its newline); times relative to startUs.
    virtual std::string line(const RawInput& input, int64_t startUs) const = 0;
};

} // namespace korvane::readers
