#pragma once
// A device attached to this machine as the device finder sees it, and the
// facts udev knows of it, through which a kind tells whether the device looks
// like one of its readers. Kinds read facts through this interface and never
// link udev themselves.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korvane::readers {

struct AttachedDevice {
    std::string kind;               // the kind of reader it looks like: "wedge"
    std::string name;               // product name
    std::string node;               // /dev/input/event5
    std::vector<std::string> links; // /dev/input/by-id/..., /dev/serial/by-id/...
    uint16_t vendor = 0;            // USB ids; 0 when not a USB device
    uint16_t product = 0;
    std::string serial;
    // What only its kind knows of it, as --list-readers shows it:
    // {"report", "337 bytes"}.
    std::vector<std::pair<std::string, std::string>> details;
    // The kind's own attributes of a services line for it: format="plain-337".
    std::string suggestedAttributes;
};

// What udev knows of one device node; "" for what it does not know.
class DeviceFacts {
public:
    virtual ~DeviceFacts() = default;
    virtual std::string node() const = 0;
    // A udev property or a sysfs attribute of the node's device.
    virtual std::string property(const char* key) const = 0;
    virtual std::string attribute(const char* key) const = 0;
    // A sysfs attribute of the device above it.
    virtual std::string parentAttribute(const char* key) const = 0;
    // Whether a driver is bound to the device above it (a real port).
    virtual bool parentHasDriver() const = 0;
    // A udev property of the nearest device above it in that subsystem.
    virtual std::string ancestorProperty(const char* subsystem, const char* key) const = 0;
    // A binary sysfs file below the device's folder ("device/report_descriptor"),
    // up to 4096 bytes.
    virtual std::string sysfsFile(const char* relative) const = 0;
};

} // namespace korvane::readers
