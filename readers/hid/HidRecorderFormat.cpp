#include "HidRecorderFormat.h"

#include "RecordingText.h"

#include <cstdio>

namespace korvane::readers {

namespace {

// "<count> <byte> <byte> ...": exactly count bytes, each two hex digits.
bool byteList(const std::vector<std::string_view>& w, size_t first, size_t maxCount,
              std::string& out, std::string& reason) {
    if (w.size() <= first) {
        reason = "the byte count is missing";
        return false;
    }
    const auto count = decimalNumber(w[first], 6);
    if (!count) {
        reason = "\"" + std::string(w[first]) + "\" is not a byte count";
        return false;
    }
    if (*count > maxCount) {
        reason = std::to_string(*count) + " bytes; at most " + std::to_string(maxCount);
        return false;
    }
    if (w.size() - first - 1 != *count) {
        reason = "the count says " + std::to_string(*count) + " bytes, the line has " +
                 std::to_string(w.size() - first - 1);
        return false;
    }
    size_t bad = 0;
    std::optional<std::string> bytes = hexByteWords(std::span(w).subspan(first + 1), bad);
    if (!bytes) {
        reason = "\"" + std::string(w[first + 1 + bad].substr(0, 8)) + "\" is not a hex byte";
        return false;
    }
    out = std::move(*bytes);
    return true;
}

} // namespace

std::optional<Recording> HidRecorderFormat::parse(std::string_view text, std::string& error) const {
    Recording recording;
    bool haveDescriptor = false;
    int64_t lastUs = -1;
    bool anyLine = false; // other than blank lines and comments
    const bool read = forEachLine(text, [&](size_t lineNumber, std::string_view line) {
        auto fail = [&](const std::string& reason) {
            error = lineError(lineNumber, reason);
            return false;
        };
        if (line.empty() || line.front() == '#')
            return true;
        anyLine = true;
        // The longest good line is a full report; longer ones are refused
        // before they are split.
        if (line.size() > 3 * kMaxReportSize + 64)
            return fail("longer than " + std::to_string(3 * kMaxReportSize + 64) + " characters");
        if (line.size() < 2 || line[1] != ':')
            return fail("not a hid-recorder line (R:, N:, P:, I:, D:, E: or # comment)");
        const char tag = line[0];
        const std::string_view rest = line.substr(2);
        const std::vector<std::string_view> w = splitWords(rest);
        std::string reason;
        switch (tag) {
        case 'R':
            if (haveDescriptor)
                return fail("a second report descriptor");
            if (!byteList(w, 0, kMaxDescriptorSize, recording.device.descriptor, reason))
                return fail("report descriptor: " + reason);
            haveDescriptor = true;
            break;
        case 'N':
            recording.device.name = std::string(rest.substr(rest.starts_with(' ') ? 1 : 0));
            break;
        case 'P':
            recording.device.physical = std::string(rest.substr(rest.starts_with(' ') ? 1 : 0));
            break;
        case 'I': {
            if (w.size() != 3)
                return fail("I: needs bus, vendor and product in hex");
            const auto bus = hexNumber(w[0], 1, 4);
            const auto vendor = hexNumber(w[1], 1, 4);
            const auto product = hexNumber(w[2], 1, 4);
            if (!bus || !vendor || !product)
                return fail("I: needs bus, vendor and product in hex (at most 4 digits each)");
            recording.device.bus = static_cast<uint16_t>(*bus);
            recording.device.vendor = static_cast<uint16_t>(*vendor);
            recording.device.product = static_cast<uint16_t>(*product);
            break;
        }
        case 'D':
            if (w.size() != 1 || !decimalNumber(w[0], 6))
                return fail("D: needs a device number");
            break;
        case 'E': {
            if (w.empty())
                return fail("E: needs a time, a size and the report bytes");
            const std::string_view time = w[0];
            // Up to twelve digits of seconds, leading zeros included.
            const std::optional<int64_t> us = timeStampUs(time, 12, 999'999'999'999);
            if (!us)
                return fail("\"" + std::string(time.substr(0, 24)) +
                            "\" is not a time (seconds.microseconds, six digits after the dot)");
            if (*us < lastUs)
                return fail("the time goes backwards");
            RawInput input;
            input.timeUs = *us;
            if (!byteList(w, 1, kMaxReportSize, input.bytes, reason))
                return fail("report: " + reason);
            if (input.bytes.empty())
                return fail("report: an empty report");
            if (recording.inputs.size() >= kMaxReports)
                return fail("more than " + std::to_string(kMaxReports) + " reports");
            lastUs = *us;
            recording.inputs.push_back(std::move(input));
            break;
        }
        default:
            return fail(std::string("unknown line \"") +
                        (static_cast<unsigned char>(tag) < 0x20 ? '?' : tag) + ":\"");
        }
        return true;
    });
    if (!read)
        return std::nullopt;
    if (!anyLine) {
        error = lineError(1, "empty file: not a hid-recorder recording");
        return std::nullopt;
    }
    return recording;
}

std::string HidRecorderFormat::header(const DeviceIdentity& device) const {
    std::string out = "# TestKorvane recording of a HID card reader (hid-recorder format)\n";
    if (!device.node.empty())
        out += "# " + oneLine(device.node) + "\n";
    const std::string_view descriptor =
        std::string_view(device.descriptor).substr(0, kMaxDescriptorSize);
    out += "R: " + std::to_string(descriptor.size()) + spacedHex(descriptor) + "\n";
    out += "N: " + oneLine(device.name) + "\n";
    out += "P: " + oneLine(device.physical) + "\n";
    char ids[32];
    std::snprintf(ids, sizeof ids, "I: %x %04x %04x\n", device.bus, device.vendor, device.product);
    out += ids;
    return out;
}

std::string HidRecorderFormat::line(const RawInput& input, int64_t startUs) const {
    const std::string_view bytes = std::string_view(input.bytes).substr(0, kMaxReportSize);
    return "E: " + timeStampText(input.timeUs - startUs, 6) + " " + std::to_string(bytes.size()) +
           spacedHex(bytes) + "\n";
}

} // namespace korvane::readers
