#pragma once
// One kind of real reader (wedge, HID, serial): what it needs from the
// services file, and the three parts that make it a reader: a channel to the
// device, a decoder for what the device sends, and the format its input is
// recorded in, and how card data is masked in a recording. Everything else (Open, Claim, Enable, hot-plug, replay and
// recording) is shared by DeviceSource.

#include "DeviceChannel.h"
#include "DeviceLocator.h"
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
    virtual Subsystem subsystem() const = 0;

    // Problems with the entry's own attributes (all but name, kind, device and
    // description), each a short text such as "unknown layout \"xx\"" or
    // "unknown attribute \"foo\"". Empty when the entry is good.
    virtual std::vector<std::string> check(const DeviceReaderEntry& entry) const = 0;

    // What the reader reports; name and description are filled in by the caller.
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
};

} // namespace korvane::readers
