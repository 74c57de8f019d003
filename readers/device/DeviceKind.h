#pragma once
// One kind of real reader (wedge, HID, serial): what it needs from the
// services file, how its devices look when attached, and the three parts that
// make it a reader: a channel to the device, a decoder for what the device
// sends, and the format its input is recorded in, and how card data is masked
// in a recording. Everything else (Open, Claim, Enable, finding the device,
// hot-plug, replay and recording, the reader window, --list-readers) is shared
// and knows no kind.

#include "AttachedDevice.h"
#include "DeviceChannel.h"
#include "DeviceReaderEntry.h"
#include "InputDecoder.h"
#include "ReaderSource.h"
#include "RecordingFormat.h"

#include <memory>
#include <string>
#include <vector>

namespace korvane::readers {

class DeviceKind {
public:
    virtual ~DeviceKind() = default;

    // As written in kind="..."
    virtual std::string name() const = 0;
    // The udev subsystem its devices are in: "input", "hidraw", "tty".
    virtual std::string subsystem() const = 0;

    // Problems with the entry's own attributes (all but name, kind, device,
    // description and those every reader takes), each a short text such as
    // "unknown layout \"xx\"" or "unknown attribute \"foo\"". Empty when the
    // entry is good.
    virtual std::vector<std::string> check(const DeviceReaderEntry& entry) const = 0;

    // What the reader reports, from defaultCapabilities(); name and
    // description are filled in by the caller.
    virtual ReaderCapabilities capabilities(const DeviceReaderEntry& entry) const = 0;

    // Called only for entries that passed check().
    virtual std::unique_ptr<InputDecoder> makeDecoder(const DeviceReaderEntry& entry) const = 0;
    virtual std::unique_ptr<DeviceChannel> makeChannel(const DeviceReaderEntry& entry) const = 0;
    virtual const RecordingFormat& recordingFormat() const = 0;
    // The inputs with the card data they carry masked by the one masking rule
    // (CardDataMask.h), decoding into the same tracks, lengths and errors as
    // before: what a recording holds unless the tester keeps full card data.
    // Data the reader sealed (encrypted) stays as it is.
    virtual std::vector<RawInput> maskCardData(const DeviceReaderEntry& entry,
                                               std::vector<RawInput> inputs) const = 0;

    // How to get read access when the node exists but cannot be opened.
    virtual std::string permissionHint() const = 0;

    // Whether a device of its subsystem looks like one of its readers; when it
    // does, fills in what only the kind knows: the name (when the USB product
    // name is not the best), the details --list-readers shows and the
    // attributes of the services line it suggests.
    virtual bool recognise(const DeviceFacts& facts, AttachedDevice& device) const = 0;
    // --list-readers: the heading over its devices, what they are called in
    // "No ... were found", and its nodes in the hint on read access.
    virtual std::string listTitle() const = 0;
    virtual std::string devicesNoun() const = 0;
    virtual std::string nodesText() const = 0;
    // What the reader window says while the device is held.
    virtual std::string heldText() const { return "held exclusively"; }
};

using DeviceKinds = std::vector<std::unique_ptr<DeviceKind>>;

// Where every kind starts: an ISO reader that sends sentinels, reports power
// the standard way, writes nothing and does not encrypt.
ReaderCapabilities defaultCapabilities();

} // namespace korvane::readers
