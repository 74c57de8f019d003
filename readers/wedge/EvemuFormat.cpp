#include "EvemuFormat.h"

#include "RecordingText.h"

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

// A decimal integer that fits in int32, with an optional sign.
bool parseInt32(std::string_view text, int32_t& value) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const auto magnitude = decimalNumber(text, 12);
    if (!magnitude)
        return false;
    const int64_t v =
        negative ? -static_cast<int64_t>(*magnitude) : static_cast<int64_t>(*magnitude);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

// Fields that are each a hex byte of one or two digits (P:, B:), min to max of them.
bool allHexBytes(const std::vector<std::string_view>& f, size_t min, size_t max) {
    if (f.size() < min || f.size() > max)
        return false;
    for (std::string_view s : f)
        if (!hexNumber(s, 1, 2))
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

} // namespace

std::optional<Recording> EvemuFormat::parse(std::string_view text, std::string& error) const {
    Recording recording;
    bool haveName = false;
    bool haveIds = false;
    bool inEvents = false;
    int64_t lastUs = 0;
    size_t number = 0;
    const bool read = forEachLine(text, [&](size_t lineNumber, std::string_view line) {
        number = lineNumber;
        if (line.size() > kMaxLineLength) {
            error =
                lineError(number, "longer than " + std::to_string(kMaxLineLength) + " characters");
            return false;
        }
        size_t first = 0;
        while (first < line.size() && isBlank(line[first]))
            ++first;
        if (first == line.size() || line[first] == '#')
            return true; // blank or a comment
        if (line.size() < 2 || line[1] != ':' || first != 0) {
            error = lineError(number, "not an evemu line (expected \"X: ...\" or a # comment)");
            return false;
        }
        const char tag = line[0];
        const std::string_view rest = line.substr(2);
        // Words up to a "#" comment; more than any line has stops the split.
        const std::vector<std::string_view> f = splitWords(rest, 65, true);

        if (tag == 'E') {
            if (!haveName || !haveIds) {
                error = lineError(number, "an event before the N: and I: lines");
                return false;
            }
            RawInput input;
            if (f.size() != 4) {
                error = lineError(number, "expected E: <sec>.<usec> <type> <code> <value>");
                return false;
            }
            const std::optional<int64_t> timeUs = timeStampUs(f[0], 11, kMaxSeconds);
            if (!timeUs) {
                error = lineError(number, "bad time \"" + std::string(f[0]) +
                                              "\" (expected seconds.microseconds, 6 digits)");
                return false;
            }
            input.timeUs = *timeUs;
            const std::optional<uint32_t> type = hexNumber(f[1], 1, 4);
            const std::optional<uint32_t> code = hexNumber(f[2], 1, 4);
            if (!type || !code) {
                error = lineError(number, "bad event type or code (expected up to 4 hex digits)");
                return false;
            }
            if (!parseInt32(f[3], input.value)) {
                error = lineError(number, "bad value \"" + std::string(f[3]) + "\"");
                return false;
            }
            if (recording.inputs.size() >= kMaxEvents) {
                error = lineError(number, "more than " + std::to_string(kMaxEvents) + " events");
                return false;
            }
            if (inEvents && input.timeUs < lastUs) {
                error = lineError(number, "time goes backwards");
                return false;
            }
            input.type = static_cast<uint16_t>(*type);
            input.code = static_cast<uint16_t>(*code);
            lastUs = input.timeUs;
            inEvents = true;
            recording.inputs.push_back(input);
            return true;
        }

        if (inEvents) {
            error = lineError(number, "a header line among the events");
            return false;
        }
        switch (tag) {
        case 'N': {
            if (haveName) {
                error = lineError(number, "a second N: line");
                return false;
            }
            std::string_view name = rest;
            while (!name.empty() && isBlank(name.front()))
                name.remove_prefix(1);
            while (!name.empty() && isBlank(name.back()))
                name.remove_suffix(1);
            recording.device.name = std::string(name);
            haveName = true;
            break;
        }
        case 'I': {
            std::optional<uint32_t> ids[4];
            bool good = !haveIds && f.size() == 4;
            for (size_t i = 0; good && i < 4; ++i)
                good = (ids[i] = hexNumber(f[i], 1, 4)).has_value();
            if (!good) {
                error = lineError(number, haveIds ? "a second I: line"
                                                  : "expected I: <bus> <vendor> <product> "
                                                    "<version> (4 hex digits each)");
                return false;
            }
            recording.device.bus = static_cast<uint16_t>(*ids[0]);
            recording.device.vendor = static_cast<uint16_t>(*ids[1]);
            recording.device.product = static_cast<uint16_t>(*ids[2]);
            recording.device.version = static_cast<uint16_t>(*ids[3]);
            haveIds = true;
            break;
        }
        case 'P':
            if (!allHexBytes(f, 1, 8)) {
                error = lineError(number, "expected P: and up to 8 hex bytes");
                return false;
            }
            break;
        case 'B':
            if (!allHexBytes(f, 2, 9)) {
                error = lineError(number, "expected B: <type> and up to 8 hex bytes");
                return false;
            }
            break;
        case 'A': {
            if (f.size() < 5 || f.size() > 6 || !hexNumber(f[0], 1, 2) || !allInts(f, 1)) {
                error = lineError(number,
                                  "expected A: <axis> <min> <max> <fuzz> <flat> [<resolution>]");
                return false;
            }
            break;
        }
        case 'L':
        case 'S': {
            if (f.size() != 2 || !hexNumber(f[0], 1, 2) || !allInts(f, 1)) {
                error = lineError(number, std::string("expected ") + tag + ": <code> <value>");
                return false;
            }
            break;
        }
        default:
            error = lineError(number, std::string("unknown line \"") + tag + ":\"");
            return false;
        }
        return true;
    });
    if (!read)
        return std::nullopt;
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
    char event[64];
    std::snprintf(event, sizeof event, " %04x %04x %04d", input.type, input.code, input.value);
    std::string out = "E: " + timeStampText(input.timeUs - startUs) + event;
    if (input.type == EV_SYN && input.code == SYN_REPORT)
        out += "\t# ------------ SYN_REPORT (0) ----------";
    else if (input.type == EV_SYN && input.code == SYN_DROPPED)
        out += "\t# ------------ SYN_DROPPED (3) ----------";
    out += '\n';
    return out;
}

} // namespace korvane::readers
