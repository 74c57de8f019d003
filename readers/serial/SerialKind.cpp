#include "SerialKind.h"

#include "EscReadDecoder.h"
#include "SerialChannel.h"
#include "SerialRecordingFormat.h"
#include "SerialStreamMask.h"
#include "StxEtxDecoder.h"

namespace korvane::readers {

namespace {

class SerialKind : public DeviceKind {
public:
    std::string name() const override { return "serial"; }
    std::string subsystem() const override { return "tty"; }

    std::vector<std::string> check(const DeviceReaderEntry& entry) const override {
        std::vector<std::string> problems;
        (void)SerialSettings::parse(entry.attributes, problems);
        return problems;
    }

    ReaderCapabilities capabilities(const DeviceReaderEntry& entry) const override {
        const SerialSettings s = settings(entry);
        ReaderCapabilities caps = defaultCapabilities();
        caps.physicalDescription =
            s.framing == SerialFraming::EscRead
                ? "Serial magnetic stripe reader-writer, reading on command (" + s.lineText() + ")"
                : "Serial magnetic stripe reader, STX/ETX frames (" + s.lineText() + ")";
        return caps;
    }

    std::unique_ptr<InputDecoder> makeDecoder(const DeviceReaderEntry& entry) const override {
        if (settings(entry).framing == SerialFraming::EscRead)
            return std::make_unique<EscReadDecoder>();
        return std::make_unique<StxEtxDecoder>();
    }

    std::unique_ptr<DeviceChannel> makeChannel(const DeviceReaderEntry& entry) const override {
        return std::make_unique<SerialChannel>(settings(entry));
    }

    const RecordingFormat& recordingFormat() const override { return m_format; }

    std::vector<RawInput> maskCardData(const DeviceReaderEntry& entry,
                                       std::vector<RawInput> inputs) const override {
        return maskSerialInputs(settings(entry).framing, std::move(inputs));
    }

    std::string permissionHint() const override {
        return "Serial ports belong to the group dialout: add yourself with "
               "\"sudo usermod -aG dialout $USER\", then log out and in again.";
    }

    // A port with a device behind it: virtual consoles and pseudo-terminals
    // have none, and a legacy UART slot with no chip reports type 0.
    bool recognise(const DeviceFacts& facts, AttachedDevice& device) const override {
        if (!facts.parentHasDriver() || facts.attribute("type") == "0")
            return false;
        device.name = facts.property("ID_MODEL_FROM_DATABASE");
        device.suggestedAttributes = "framing=\"stx-etx\" baud=\"9600\"";
        return true;
    }
    std::string listTitle() const override { return "Serial ports (kind=\"serial\")"; }
    std::string devicesNoun() const override { return "serial ports"; }
    std::string nodesText() const override { return "the serial port"; }

private:
    static SerialSettings settings(const DeviceReaderEntry& entry) {
        std::vector<std::string> problems;
        return SerialSettings::parse(entry.attributes, problems).value_or(SerialSettings{});
    }

    SerialRecordingFormat m_format;
};

} // namespace

std::unique_ptr<DeviceKind> makeSerialKind() {
    return std::make_unique<SerialKind>();
}

} // namespace korvane::readers
