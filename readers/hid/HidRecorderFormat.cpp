#include "HidRecorderFormat.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>

namespace korvane::readers {

namespace {

std::string hexBytes(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += ' ';
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

// Names and paths go on one line; control characters would break it.
std::string oneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    }
    return out;
}

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at < s.size()) {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\t'))
            ++at;
        const size_t start = at;
        while (at < s.size() && s[at] != ' ' && s[at] != '\t')
            ++at;
        if (at > start)
            out.push_back(s.substr(start, at - start));
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<uint64_t> decimal(std::string_view s, size_t maxDigits) {
    if (s.empty() || s.size() > maxDigits)
        return std::nullopt;
    uint64_t value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

std::optional<uint16_t> hexId(std::string_view s) {
    if (s.empty() || s.size() > 4)
        return std::nullopt;
    unsigned value = 0;
    for (const char c : s) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return static_cast<uint16_t>(value);
}

// "<count> <byte> <byte> ...": exactly count bytes, each two hex digits.
bool byteList(const std::vector<std::string_view>& w, size_t first, size_t maxCount,
              std::string& out, std::string& reason) {
    if (w.size() <= first) {
        reason = "the byte count is missing";
        return false;
    }
    const auto count = decimal(w[first], 6);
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
    out.clear();
    for (size_t i = first + 1; i < w.size(); ++i) {
        const std::string_view b = w[i];
        const int hi = b.size() == 2 ? hexDigit(b[0]) : -1;
        const int lo = b.size() == 2 ? hexDigit(b[1]) : -1;
        if (hi < 0 || lo < 0) {
            reason = "\"" + std::string(b.substr(0, 8)) + "\" is not a hex byte";
            return false;
        }
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

} // namespace

std::optional<Recording> HidRecorderFormat::parse(std::string_view text, std::string& error) const {
    Recording recording;
    bool haveDescriptor = false;
    int64_t lastUs = -1;
    size_t lineNumber = 0;
    size_t at = 0;
    while (at < text.size()) {
        ++lineNumber;
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        auto fail = [&](const std::string& reason) {
            error = "line " + std::to_string(lineNumber) + ": " + reason;
            return std::nullopt;
        };
        if (line.empty() || line.front() == '#')
            continue;
        // The longest good line is a full report; longer ones are refused
        // before they are split.
        if (line.size() > 3 * kMaxReportSize + 64)
            return fail("longer than " + std::to_string(3 * kMaxReportSize + 64) + " characters");
        if (line.size() < 2 || line[1] != ':')
            return fail("not a hid-recorder line (R:, N:, P:, I:, D:, E: or # comment)");
        const char tag = line[0];
        const std::string_view rest = line.substr(2);
        const std::vector<std::string_view> w = words(rest);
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
            const auto bus = hexId(w[0]);
            const auto vendor = hexId(w[1]);
            const auto product = hexId(w[2]);
            if (!bus || !vendor || !product)
                return fail("I: needs bus, vendor and product in hex (at most 4 digits each)");
            recording.device.bus = *bus;
            recording.device.vendor = *vendor;
            recording.device.product = *product;
            break;
        }
        case 'D':
            if (w.size() != 1 || !decimal(w[0], 6))
                return fail("D: needs a device number");
            break;
        case 'E': {
            if (w.empty())
                return fail("E: needs a time, a size and the report bytes");
            const std::string_view time = w[0];
            const size_t dot = time.find('.');
            const auto sec =
                dot == std::string_view::npos ? std::nullopt : decimal(time.substr(0, dot), 12);
            const auto usec = dot == std::string_view::npos || time.size() - dot - 1 != 6
                                  ? std::nullopt
                                  : decimal(time.substr(dot + 1), 6);
            if (!sec || !usec)
                return fail("\"" + std::string(time.substr(0, 24)) +
                            "\" is not a time (seconds.microseconds, six digits after the dot)");
            const int64_t us = static_cast<int64_t>(*sec) * 1'000'000 + static_cast<int64_t>(*usec);
            if (us < lastUs)
                return fail("the time goes backwards");
            RawInput input;
            input.timeUs = us;
            if (!byteList(w, 1, kMaxReportSize, input.bytes, reason))
                return fail("report: " + reason);
            if (input.bytes.empty())
                return fail("report: an empty report");
            if (recording.inputs.size() >= kMaxReports)
                return fail("more than " + std::to_string(kMaxReports) + " reports");
            lastUs = us;
            recording.inputs.push_back(std::move(input));
            break;
        }
        default:
            return fail(std::string("unknown line \"") +
                        (static_cast<unsigned char>(tag) < 0x20 ? '?' : tag) + ":\"");
        }
    }
    return recording;
}

std::string HidRecorderFormat::header(const DeviceIdentity& device) const {
    std::string out = "# TestKorvane recording of a HID card reader (hid-recorder format)\n";
    if (!device.node.empty())
        out += "# " + oneLine(device.node) + "\n";
    const std::string_view descriptor =
        std::string_view(device.descriptor).substr(0, kMaxDescriptorSize);
    out += "R: " + std::to_string(descriptor.size()) + hexBytes(descriptor) + "\n";
    out += "N: " + oneLine(device.name) + "\n";
    out += "P: " + oneLine(device.physical) + "\n";
    char ids[32];
    std::snprintf(ids, sizeof ids, "I: %x %04x %04x\n", device.bus, device.vendor, device.product);
    out += ids;
    return out;
}

std::string HidRecorderFormat::line(const RawInput& input, int64_t startUs) const {
    const int64_t us = std::max<int64_t>(0, input.timeUs - startUs);
    char time[48];
    std::snprintf(time, sizeof time, "E: %06" PRId64 ".%06" PRId64 " ", us / 1'000'000,
                  us % 1'000'000);
    const std::string_view bytes = std::string_view(input.bytes).substr(0, kMaxReportSize);
    return time + std::to_string(bytes.size()) + hexBytes(bytes) + "\n";
}

} // namespace korvane::readers
