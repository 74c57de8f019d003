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
    Subsystem subsystem() const override { return Subsystem::Tty; }

    std::vector<std::string> check(const DeviceReaderEntry& entry) const override {
        std::vector<std::string> problems;
        (void)SerialSettings::parse(entry.attributes, problems);
        return problems;
    }

    ReaderCapabilities capabilities(const DeviceReaderEntry& entry) const override {
        const SerialSettings s = settings(entry);
        ReaderCapabilities caps;
        caps.capIso = true;
        caps.capJisOne = false;
        caps.capJisTwo = false;
        caps.capTransmitSentinels = true;
        caps.capPowerReporting = 1;
        caps.capDataEncryption = 0x1;
        caps.capWritableTracks = 0;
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
