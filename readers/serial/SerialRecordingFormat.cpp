#include "SerialRecordingFormat.h"

#include "RecordingText.h"

#include <algorithm>
#include <cstdio>

namespace korvane::readers {

namespace {

constexpr std::string_view kMagic = "# TestKorvane serial recording 1";
// About 31 years of seconds: any real recording, and no overflow in microseconds.
constexpr int64_t kMaxSeconds = 999999999;

} // namespace

std::optional<Recording> SerialRecordingFormat::parse(std::string_view text,
                                                      std::string& error) const {
    Recording recording;
    size_t total = 0;
    int64_t lastTime = 0;
    bool seenName = false, seenNode = false, seenUsb = false;
    size_t lineNumber = 0;
    auto fail = [&](const std::string& reason) {
        error = lineError(lineNumber, reason);
        return false;
    };

    const bool read = forEachLine(text, [&](size_t number, std::string_view line) {
        lineNumber = number;
        if (lineNumber == 1) {
            if (line != kMagic)
                return fail("not a serial recording: the first line must be \"" +
                            std::string(kMagic) + "\"");
            return true;
        }
        if (line.empty() || line.front() == '#')
            return true;
        if (line.size() < 3 || line[1] != ':' || line[2] != ' ')
            return fail("expected \"N: \", \"D: \", \"U: \" or \"R: \" at the start of the line");
        const char tag = line[0];
        const std::string_view value = line.substr(3);
        if (tag == 'R') {
            const size_t space = value.find(' ');
            const std::string_view timeText = value.substr(0, space);
            const std::optional<int64_t> time = timeStampUs(timeText, 9, kMaxSeconds);
            if (!time)
                return fail("expected a time as seconds.microseconds (6 digits), such as 1.250000");
            if (*time < lastTime)
                return fail("time goes backwards");
            lastTime = *time;
            RawInput input;
            input.timeUs = *time;
            if (space != std::string_view::npos) {
                const std::string_view hex = value.substr(space + 1);
                // "hh hh ... hh": 2 digits per byte, one space between.
                if ((hex.size() + 1) % 3 != 0)
                    return fail("expected bytes as two hex digits each, separated by one space");
                const size_t count = (hex.size() + 1) / 3;
                if (count > kMaxChunk)
                    return fail("more than " + std::to_string(kMaxChunk) + " bytes in one chunk");
                if (total + count > kMaxTotal)
                    return fail("recording holds more than 16 MiB of bytes");
                input.bytes.reserve(count);
                for (size_t i = 0; i < count; ++i) {
                    const std::optional<uint8_t> byte = hexByte(hex.substr(3 * i, 2));
                    if (!byte || (i + 1 < count && hex[3 * i + 2] != ' '))
                        return fail(
                            "expected bytes as two hex digits each, separated by one space");
                    input.bytes += static_cast<char>(*byte);
                }
                total += count;
            }
            recording.inputs.push_back(std::move(input));
            return true;
        }
        if (!recording.inputs.empty())
            return fail("the device's description (N, D, U) must come before the first R line");
        if (tag == 'N') {
            if (seenName)
                return fail("second name (N)");
            seenName = true;
            recording.device.name = std::string(value);
        } else if (tag == 'D') {
            if (seenNode)
                return fail("second device node (D)");
            if (value.empty())
                return fail("empty device node (D)");
            seenNode = true;
            recording.device.node = std::string(value);
        } else if (tag == 'U') {
            if (seenUsb)
                return fail("second USB ids (U)");
            seenUsb = true;
            const size_t colon = value.find(':');
            // Exactly four digits each, as written.
            const auto vendor = hexNumber(value.substr(0, colon), 4, 4);
            const auto product = colon == std::string_view::npos
                                     ? std::nullopt
                                     : hexNumber(value.substr(colon + 1), 4, 4);
            if (!vendor || !product)
                return fail("expected USB ids as VVVV:PPPP (hexadecimal)");
            recording.device.vendor = static_cast<uint16_t>(*vendor);
            recording.device.product = static_cast<uint16_t>(*product);
        } else {
            return fail("unknown line type \"" + std::string(1, tag) + ":\"");
        }
        return true;
    });
    if (!read)
        return std::nullopt;
    if (lineNumber == 0) {
        lineNumber = 1;
        fail("empty file: not a serial recording");
        return std::nullopt;
    }
    return recording;
}

std::string SerialRecordingFormat::header(const DeviceIdentity& device) const {
    std::string text = std::string(kMagic) + "\n";
    if (!device.name.empty())
        text += "N: " + oneLine(device.name) + "\n";
    if (!device.node.empty())
        text += "D: " + oneLine(device.node) + "\n";
    if (device.vendor != 0 || device.product != 0) {
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04x:%04x", device.vendor, device.product);
        text += "U: " + std::string(ids) + "\n";
    }
    return text;
}

std::string SerialRecordingFormat::line(const RawInput& input, int64_t startUs) const {
    const std::string time = "R: " + timeStampText(input.timeUs - startUs);
    // A larger chunk becomes several lines at the same time, so that every
    // line written can be read back.
    std::string text;
    size_t done = 0;
    do {
        const size_t count = std::min(kMaxChunk, input.bytes.size() - done);
        text += time;
        text += spacedHex(std::string_view(input.bytes).substr(done, count));
        text += '\n';
        done += count;
    } while (done < input.bytes.size());
    return text;
}

} // namespace korvane::readers
