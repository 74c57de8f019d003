#pragma once
// Which device a configured real reader is: a device node or a link to one
// (/dev/input/by-id/...), a USB vendor and product with an optional serial
// number, or "replay" (no hardware; fed only by recordings).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::readers {

struct DeviceAddress {
    enum class Kind { Path, Usb, Replay };
    Kind kind = Kind::Replay;
    std::string path;    // Path
    uint16_t vendor = 0; // Usb
    uint16_t product = 0;
    std::string serial; // Usb, optional

    // "usb:VVVV:PPPP[:SERIAL]" (hexadecimal, any case), an absolute path, or
    // "replay"; nullopt and error set otherwise.
    static std::optional<DeviceAddress> parse(std::string_view text, std::string& error);
    // As it is written in the services file (usb ids in lower case).
    std::string text() const;

    bool operator==(const DeviceAddress&) const = default;
};

} // namespace korvane::readers
