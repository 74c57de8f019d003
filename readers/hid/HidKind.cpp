#include "HidKind.h"

#include "HidDecoder.h"
#include "HidDescriptor.h"
#include "HidRecorderFormat.h"
#include "HidReportMask.h"
#include "HidReport.h"
#include "HidrawChannel.h"

namespace korvane::readers {

namespace {

HidFormat formatOf(const DeviceReaderEntry& entry) {
    const auto it = entry.attributes.find("format");
    if (it == entry.attributes.end())
        return HidFormat::Plain337;
    return hidFormatNamed(it->second).value_or(HidFormat::Plain337);
}

class HidKind : public DeviceKind {
public:
    std::string name() const override { return "hid"; }
    std::string subsystem() const override { return "hidraw"; }

    std::vector<std::string> check(const DeviceReaderEntry& entry) const override {
        std::vector<std::string> problems;
        for (const auto& [attribute, value] : entry.attributes) {
            if (attribute == "format") {
                if (!hidFormatNamed(value))
                    problems.push_back("unknown format \"" + value +
                                       "\" (plain-337 or secure-887)");
            } else {
                problems.push_back("unknown attribute \"" + attribute + "\"");
            }
        }
        return problems;
    }

    ReaderCapabilities capabilities(const DeviceReaderEntry& entry) const override {
        ReaderCapabilities caps = defaultCapabilities();
        if (formatOf(entry) == HidFormat::Secure887) {
            caps.physicalDescription =
                "USB HID secure magnetic stripe reader (secure-887 reports, triple-DES DUKPT)";
            caps.capDataEncryption = 0x2; // MSR_DE_3DEA_DUKPT only
            caps.defaultEncryptionAlgorithm = 2;
            caps.capTrackDataMasking = true;
        } else {
            caps.physicalDescription = "USB HID magnetic stripe reader (plain-337 reports)";
        }
        return caps;
    }

    std::unique_ptr<InputDecoder> makeDecoder(const DeviceReaderEntry& entry) const override {
        return std::make_unique<HidDecoder>(formatOf(entry));
    }

    std::unique_ptr<DeviceChannel> makeChannel(const DeviceReaderEntry&) const override {
        return std::make_unique<HidrawChannel>();
    }

    const RecordingFormat& recordingFormat() const override { return m_format; }

    std::vector<RawInput> maskCardData(const DeviceReaderEntry& entry,
                                       std::vector<RawInput> inputs) const override {
        const HidFormat format = formatOf(entry);
        for (RawInput& input : inputs)
            input.bytes = maskHidReport(format, input.bytes);
        return inputs;
    }

    std::string permissionHint() const override {
        return "Install the udev rule 70-korvane-card-readers.rules (the package puts it in "
               "/usr/lib/udev/rules.d; add a line with the reader's ATTRS{idVendor} and "
               "ATTRS{idProduct} if it is not listed), or add this user to plugdev, then plug the "
               "reader in again; or run with read access to /dev/hidraw*.";
    }

    // Every hidraw node: the size of its largest input report, from the
    // descriptor in sysfs, suggests the format.
    bool recognise(const DeviceFacts& facts, AttachedDevice& device) const override {
        device.name = facts.ancestorProperty("hid", "HID_NAME");
        const int size =
            hid::walkReportDescriptor(facts.sysfsFile("device/report_descriptor")).largest;
        const std::optional<HidFormat> format = hidFormatOfReportSize(size);
        std::string report = size > 0 ? std::to_string(size) + " bytes" : "size unknown";
        if (!format)
            report += " (not a known card report size; format guessed)";
        device.details = {{"report", report}};
        device.suggestedAttributes = std::string("format=\"") +
                                     hidFormatName(format.value_or(HidFormat::Plain337)) + "\"";
        return true;
    }
    std::string listTitle() const override { return "HID devices (kind=\"hid\")"; }
    std::string devicesNoun() const override { return "HID devices"; }
    std::string nodesText() const override { return "/dev/hidraw*"; }

private:
    HidRecorderFormat m_format;
};

} // namespace

std::unique_ptr<DeviceKind> makeHidKind() {
    return std::make_unique<HidKind>();
}

} // namespace korvane::readers
