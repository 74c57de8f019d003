#pragma once
// The thin part of a real reader that touches the device: open the node,
// hold it exclusively (an evdev grab, a port lock), read on the Qt event loop
// and write commands. Everything it reads goes out as RawInput; everything
// else (decoding, UnifiedPOS rules) lives elsewhere and is tested without
// hardware.
//
// The contract every channel keeps, so that its owner needs no guard:
//  - input and lost are called from the Qt event loop only, never from inside
//    a call the owner makes to the channel (open, close, setReading, write,
//    checkDevice);
//  - on loss (unplug, hang-up, a read error) the channel closes itself, then
//    calls lost once: isOpen() is already false when lost runs;
//  - after close() no callback comes, until the next open();
//  - a callback may close the channel; it may not open or destroy it (the
//    owner does that later, from the event loop).

#include "RawInput.h"
#include "RecordingFormat.h"

#include <functional>
#include <string>

namespace korvane::readers {

enum class OpenFailure {
    None,
    Absent,     // no such node (unplugged)
    Permission, // the node exists but this user may not read it
    Busy,       // another program holds it exclusively
    Other,
};

struct OpenResult {
    OpenFailure failure = OpenFailure::None;
    std::string message; // for the tester: what went wrong and how to fix it
    bool ok() const { return failure == OpenFailure::None; }
};

class DeviceChannel {
public:
    struct Callbacks {
        std::function<void(const RawInput&)> input;
        std::function<void()> lost; // the device went away (read error, hang-up)
    };

    virtual ~DeviceChannel() = default;

    // Opens the node and takes it exclusively. Reading stays off.
    virtual OpenResult open(const std::string& node, Callbacks callbacks) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Reading on or off; while off nothing is read and nothing delivered.
    virtual void setReading(bool on) = 0;
    // Sends bytes to the device (command-driven readers); false when it cannot.
    virtual bool write(const std::string& /*bytes*/) { return false; }
    // What the device says it is, for a recording's header.
    virtual DeviceIdentity identity() const = 0;

    // The external health check of an open device: what was checked (ok) or
    // what is wrong. A channel with nothing of its own to check passes. It may
    // talk to the device and wait briefly for its answer.
    struct Check {
        bool ok = true;
        std::string text;
    };
    virtual Check checkDevice() { return {}; }
};

} // namespace korvane::readers
