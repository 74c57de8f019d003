#pragma once
// A real reader as the services file configures it, before its kind has
// looked at it: <Reader name="Front" kind="wedge" device="usb:1234:5678" .../>.
// The kind checks and reads its own attributes; the file is applied only when
// every entry passes.

#include <map>
#include <string>

namespace korvane::readers {

struct DeviceReaderEntry {
    std::string name;        // logical device name
    std::string kind;        // as written in kind="..."
    std::string description; // PhysicalDeviceDescription; empty: the kind's own
    std::string device;      // as written: a path, usb:VVVV:PPPP[:SERIAL] or replay
    // Every other attribute, as written (layout, gapMs, format, baud, ...).
    std::map<std::string, std::string> attributes;
    // Where it was configured, for messages ("file:line").
    std::string file;
    int line = 0;
    std::string folder; // the services file's folder, for relative paths
};

} // namespace korvane::readers
