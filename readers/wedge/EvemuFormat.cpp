#include "EvemuFormat.h"

#include <linux/input-event-codes.h>

#include <cstdio>
#include <limits>

namespace korvane::readers {

namespace {

// Longer than any line evemu writes; a longer one is not a recording.
constexpr size_t kMaxLineLength = 4096;
// Events in one recording: hours of typing; memory stays bounded whatever
// the file's size.
constexpr size_t kMaxEvents = 5'000'000;
// Seconds of recording: over three centuries, and no overflow in microseconds.
constexpr int64_t kMaxSeconds = 10'000'000'000;

std::string lineError(size_t number, const std::string& reason) {
    return "line " + std::to_string(number) + ": " + reason;
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

// The line's whitespace-separated fields up to a "#" comment.
std::vector<std::string_view> fields(std::string_view text) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i]))
            ++i;
        if (i >= text.size() || text[i] == '#')
            break;
        const size_t begin = i;
        while (i < text.size() && !isSpace(text[i]) && text[i] != '#')
            ++i;
        out.push_back(text.substr(begin, i - begin));
        if (out.size() > 64)
            break; // more than any line has; the caller rejects it
    }
    return out;
}

// 1 to maxDigits hexadecimal digits.
bool parseHex(std::string_view text, size_t maxDigits, uint32_t& value) {
    if (text.empty() || text.size() > maxDigits)
        return false;
    value = 0;
    for (char c : text) {
        if (!isHex(c))
            return false;
        const uint32_t d = isDigit(c) ? static_cast<uint32_t>(c - '0')
                                      : static_cast<uint32_t>((c | 0x20) - 'a' + 10);
        value = value * 16 + d;
    }
    return true;
}

// A decimal integer that fits in int32, with an optional sign.
bool parseInt32(std::string_view text, int32_t& value) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 12)
        return false;
    int64_t v = 0;
    for (char c : text) {
        if (!isDigit(c))
            return false;
        v = v * 10 + (c - '0');
    }
    if (negative)
        v = -v;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

// "<sec>.<usec>" with exactly six digits of microseconds.
bool parseTime(std::string_view text, int64_t& us) {
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot > 11 || text.size() - dot - 1 != 6)
        return false;
    int64_t seconds = 0;
    for (char c : text.substr(0, dot)) {
        if (!isDigit(c))
            return false;
        seconds = seconds * 10 + (c - '0');
    }
    int64_t micro = 0;
    for (char c : text.substr(dot + 1)) {
        if (!isDigit(c))
            return false;
        micro = micro * 10 + (c - '0');
    }
    if (seconds > kMaxSeconds)
        return false;
    us = seconds * 1'000'000 + micro;
    return true;
}

// Fields that are each a two-digit hex byte (P:, B:), at least min of them.
bool allHexBytes(const std::vector<std::string_view>& f, size_t min, size_t max) {
    if (f.size() < min || f.size() > max)
        return false;
    uint32_t v = 0;
    for (std::string_view s : f)
        if (!parseHex(s, 2, v))
            return false;
    return true;
}

bool allInts(const std::vector<std::string_view>& f, size_t from) {
    int32_t v = 0;
    for (size_t i = from; i < f.size(); ++i)
        if (!parseInt32(f[i], v))
            return false;
    return true;
}

// Names and the like go on one line.
std::string oneLine(std::string_view text) {
    std::string out;
    for (char c : text)
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
    return out;
}

} // namespace

std::optional<Recording> EvemuFormat::parse(std::string_view text, std::string& error) const {
    Recording recording;
    bool haveName = false;
    bool haveIds = false;
    bool inEvents = false;
    int64_t lastUs = 0;
    size_t number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        ++number;
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() > kMaxLineLength) {
            error =
                lineError(number, "longer than " + std::to_string(kMaxLineLength) + " characters");
            return std::nullopt;
        }
        size_t first = 0;
        while (first < line.size() && isSpace(line[first]))
            ++first;
        if (first == line.size() || line[first] == '#')
            continue; // blank or a comment
        if (line.size() < 2 || line[1] != ':' || first != 0) {
            error = lineError(number, "not an evemu line (expected \"X: ...\" or a # comment)");
            return std::nullopt;
        }
        const char tag = line[0];
        const std::string_view rest = line.substr(2);
        const std::vector<std::string_view> f = fields(rest);

        if (tag == 'E') {
            if (!haveName || !haveIds) {
                error = lineError(number, "an event before the N: and I: lines");
                return std::nullopt;
            }
            RawInput input;
            uint32_t type = 0, code = 0;
            if (f.size() != 4) {
                error = lineError(number, "expected E: <sec>.<usec> <type> <code> <value>");
                return std::nullopt;
            }
            if (!parseTime(f[0], input.timeUs)) {
                error = lineError(number, "bad time \"" + std::string(f[0]) +
                                              "\" (expected seconds.microseconds, 6 digits)");
                return std::nullopt;
            }
            if (!parseHex(f[1], 4, type) || !parseHex(f[2], 4, code)) {
                error = lineError(number, "bad event type or code (expected up to 4 hex digits)");
                return std::nullopt;
            }
            if (!parseInt32(f[3], input.value)) {
                error = lineError(number, "bad value \"" + std::string(f[3]) + "\"");
                return std::nullopt;
            }
            if (recording.inputs.size() >= kMaxEvents) {
                error = lineError(number, "more than " + std::to_string(kMaxEvents) + " events");
                return std::nullopt;
            }
            if (inEvents && input.timeUs < lastUs) {
                error = lineError(number, "time goes backwards");
                return std::nullopt;
            }
            input.type = static_cast<uint16_t>(type);
            input.code = static_cast<uint16_t>(code);
            lastUs = input.timeUs;
            inEvents = true;
            recording.inputs.push_back(input);
            continue;
        }

        if (inEvents) {
            error = lineError(number, "a header line among the events");
            return std::nullopt;
        }
        switch (tag) {
        case 'N': {
            if (haveName) {
                error = lineError(number, "a second N: line");
                return std::nullopt;
            }
            std::string_view name = rest;
            while (!name.empty() && isSpace(name.front()))
                name.remove_prefix(1);
            while (!name.empty() && isSpace(name.back()))
                name.remove_suffix(1);
            recording.device.name = std::string(name);
            haveName = true;
            break;
        }
        case 'I': {
            uint32_t ids[4] = {};
            bool good = !haveIds && f.size() == 4;
            for (size_t i = 0; good && i < 4; ++i)
                good = parseHex(f[i], 4, ids[i]);
            if (!good) {
                error = lineError(number, haveIds ? "a second I: line"
                                                  : "expected I: <bus> <vendor> <product> "
                                                    "<version> (4 hex digits each)");
                return std::nullopt;
            }
            recording.device.bus = static_cast<uint16_t>(ids[0]);
            recording.device.vendor = static_cast<uint16_t>(ids[1]);
            recording.device.product = static_cast<uint16_t>(ids[2]);
            recording.device.version = static_cast<uint16_t>(ids[3]);
            haveIds = true;
            break;
        }
        case 'P':
            if (!allHexBytes(f, 1, 8)) {
                error = lineError(number, "expected P: and up to 8 hex bytes");
                return std::nullopt;
            }
            break;
        case 'B':
            if (!allHexBytes(f, 2, 9)) {
                error = lineError(number, "expected B: <type> and up to 8 hex bytes");
                return std::nullopt;
            }
            break;
        case 'A': {
            uint32_t axis = 0;
            if (f.size() < 5 || f.size() > 6 || !parseHex(f[0], 2, axis) || !allInts(f, 1)) {
                error = lineError(number,
                                  "expected A: <axis> <min> <max> <fuzz> <flat> [<resolution>]");
                return std::nullopt;
            }
            break;
        }
        case 'L':
        case 'S': {
            uint32_t c = 0;
            if (f.size() != 2 || !parseHex(f[0], 2, c) || !allInts(f, 1)) {
                error = lineError(number, std::string("expected ") + tag + ": <code> <value>");
                return std::nullopt;
            }
            break;
        }
        default:
            error = lineError(number, std::string("unknown line \"") + tag + ":\"");
            return std::nullopt;
        }
    }
    if (!haveName || !haveIds) {
        error = lineError(number == 0 ? 1 : number,
                          "no device header (N: and I: lines); not an evemu recording");
        return std::nullopt;
    }
    return recording;
}

std::string EvemuFormat::header(const DeviceIdentity& device) const {
    char ids[64];
    std::snprintf(ids, sizeof ids, "I: %04x %04x %04x %04x\n", device.bus, device.vendor,
                  device.product, device.version);
    std::string out = "# EVEMU 1.3\n";
    out += "# Input device name: \"" + oneLine(device.name) + "\"\n";
    if (!device.node.empty())
        out += "# Recorded from " + oneLine(device.node) + "\n";
    if (!device.physical.empty())
        out += "# Physical path: " + oneLine(device.physical) + "\n";
    out += "N: " + oneLine(device.name) + "\n";
    out += ids;
    out += "P: 00 00 00 00 00 00 00 00\n";
    // Event types: EV_SYN, EV_KEY, EV_MSC.
    out += "B: 00 13 00 00 00 00 00 00 00\n";
    // Keys 1 to 255, the keyboard's; the rest of the key bits stay clear.
    out += "B: 01 fe ff ff ff ff ff ff ff\n";
    for (int i = 0; i < 3; ++i)
        out += "B: 01 ff ff ff ff ff ff ff ff\n";
    // MSC_SCAN.
    out += "B: 04 10 00 00 00 00 00 00 00\n";
    out += "################################\n"
           "#      Waiting for events      #\n"
           "################################\n";
    return out;
}

std::string EvemuFormat::line(const RawInput& input, int64_t startUs) const {
    int64_t us = input.timeUs - startUs;
    if (us < 0)
        us = 0;
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "E: %lld.%06lld %04x %04x %04d",
                  static_cast<long long>(us / 1'000'000), static_cast<long long>(us % 1'000'000),
                  input.type, input.code, input.value);
    std::string out = buffer;
    if (input.type == EV_SYN && input.code == SYN_REPORT)
        out += "\t# ------------ SYN_REPORT (0) ----------";
    else if (input.type == EV_SYN && input.code == SYN_DROPPED)
        out += "\t# ------------ SYN_DROPPED (3) ----------";
    out += '\n';
    return out;
}

} // namespace korvane::readers
