// The report texts of event and result parameters: any value the control may
// pass, and any name and text an entry may carry.
#include "EventText.h"
#include "FuzzSupport.h"
#include "ReportLog.h"
#include "ReportNames.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

using namespace korvane::console;
namespace oc = korvane::opos_codes;

namespace {

bool isUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// "0x" and exactly `digits` uppercase hex digits spelling `value`.
bool isHex(const std::string& text, size_t digits, uint32_t value) {
    if (text.size() != 2 + digits || !text.starts_with("0x"))
        return false;
    if (!std::all_of(text.begin() + 2, text.end(), isUpperHex))
        return false;
    uint32_t parsed = 0;
    const auto [end, error] =
        std::from_chars(text.data() + 2, text.data() + text.size(), parsed, 16);
    return error == std::errc() && end == text.data() + text.size() && parsed == value;
}

// Plain decimal as std::to_string writes it: an optional minus, no leading zeros.
bool isDecimal(std::string_view text, int32_t value) {
    const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0'))
        return false;
    int32_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    return error == std::errc() && end == text.data() + text.size() && parsed == value;
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (size_t at = 0;;) {
        const size_t next = text.find("\r\n", at);
        lines.push_back(text.substr(at, next - at));
        if (next == std::string_view::npos)
            return lines;
        at = next + 2;
    }
}

// A named extended code, or "OtherError" and the number for any other.
bool isExtendedText(std::string_view text, int32_t code) {
    if (auto name = extendedName(code))
        return text == *name;
    constexpr std::string_view other = "OtherError ";
    return text.starts_with(other) && isDecimal(text.substr(other.size()), code);
}

void checkErrorEvent(bool perTrack, int32_t resultCode, int32_t extended, int32_t locus,
                     int32_t response) {
    const std::string text = errorEventText(perTrack, resultCode, extended, locus, response);
    const auto lines = splitLines(text);
    size_t at = 0;
    FUZZ_CHECK(lines[at++] == (perTrack ? "" : "ErrorEvent is received."));

    FUZZ_CHECK(at < lines.size());
    const std::string_view result = lines[at++];
    constexpr std::string_view resultHead = "\t\tResultCode = ";
    FUZZ_CHECK(result.starts_with(resultHead));
    const std::string_view code = result.substr(resultHead.size());
    if (resultCode == oc::OPOS_SUCCESS)
        FUZZ_CHECK(code == "OPOS_SUCCESS");
    else if (resultCode == oc::OPOS_E_EXTENDED)
        FUZZ_CHECK(code == "OPOS_E_EXTENDED");
    else if (resultCode == oc::OPOS_E_FAILURE)
        FUZZ_CHECK(code == "OPOS_E_FAILURE");
    else
        FUZZ_CHECK(code.starts_with(' ') && isDecimal(code.substr(1), resultCode));

    if (resultCode == oc::OPOS_E_EXTENDED) {
        FUZZ_CHECK(at < lines.size());
        const std::string_view line = lines[at++];
        constexpr std::string_view head = "\t\tResultCodeExtended = ";
        FUZZ_CHECK(line.starts_with(head));
        if (!perTrack) {
            FUZZ_CHECK(isExtendedText(line.substr(head.size()), extended));
        } else {
            FUZZ_CHECK(line.size() == head.size());
            const auto bits = static_cast<uint32_t>(extended);
            for (int track = 1; track <= 4; ++track) {
                FUZZ_CHECK(at < lines.size());
                const std::string_view trackLine = lines[at++];
                const std::string trackHead = "\tTrack" + std::to_string(track) + ' ';
                const auto byte = static_cast<int32_t>((bits >> (8 * (track - 1))) & 0xFFu);
                FUZZ_CHECK(trackLine.starts_with(trackHead));
                FUZZ_CHECK(isExtendedText(trackLine.substr(trackHead.size()), byte));
            }
        }
    }

    FUZZ_CHECK(lines.size() == at + 2);
    FUZZ_CHECK(errorLocusText(locus).substr(2) == lines[at]);
    FUZZ_CHECK(lines[at + 1] == "\t\tErrorResponse = " + std::string(errorResponseName(response)));
}

void checkDataEvent(int32_t status) {
    const auto bits = static_cast<uint32_t>(status);
    FUZZ_CHECK(isHex(dataStatusText(status), 8, bits));
    const auto lines = trackLengthLines(status);
    for (int track = 1; track <= 4; ++track) {
        const EventLine& line = lines[static_cast<size_t>(track - 1)];
        FUZZ_CHECK(line.name == "\tTrack" + std::to_string(track) + "Data Length");
        FUZZ_CHECK(isHex(line.text, 2, (bits >> (8 * (track - 1))) & 0xFFu));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const auto resultCode = in.ConsumeIntegral<int32_t>();
    const auto extended = in.ConsumeIntegral<int32_t>();
    const auto locus = in.ConsumeIntegral<int32_t>();
    const auto response = in.ConsumeIntegral<int32_t>();
    const auto status = in.ConsumeIntegral<int32_t>();
    const auto updateData = in.ConsumeIntegral<int32_t>();
    const auto eventNumber = in.ConsumeIntegral<int32_t>();
    const int seconds = in.ConsumeIntegralInRange(0, 86399);
    const std::string name = in.ConsumeRandomLengthString(64);
    const std::string text = in.ConsumeRemainingBytesAsString();

    (void)resultCodeName(resultCode);
    (void)extendedName(extended);
    (void)statusUpdateName(resultCode);
    (void)checkHealthLevelName(resultCode);
    FUZZ_CHECK(!errorResponseName(response).empty());
    FUZZ_CHECK(errorLocusText(locus).starts_with("\r\n\t\tErrorLocus = "));

    const std::string result = resultText(resultCode, extended);
    FUZZ_CHECK(result.starts_with(resultCode == 0 ? "Succeeded!" : "Failed!"));

    // Both reporting forms: the control may use either.
    checkErrorEvent(false, resultCode, extended, locus, response);
    checkErrorEvent(true, resultCode, extended, locus, response);
    FUZZ_CHECK(errorReturnText(response) ==
               "\r\n\t\tReturn ErrorResponse = " + std::string(errorResponseName(response)));

    checkDataEvent(status);

    const auto update = statusUpdateText(updateData);
    if (auto updateName = statusUpdateName(updateData))
        FUZZ_CHECK(update ==
                   "StatusUpdateEvent is received.\r\n\t\tData = " + std::string(*updateName));
    else
        FUZZ_CHECK(!update);

    const std::string directIO = directIOText(eventNumber);
    constexpr std::string_view directIOHead = "DirectIOEvent is received.\r\n\t\tEventNumber = ";
    FUZZ_CHECK(directIO.starts_with(directIOHead));
    FUZZ_CHECK(isDecimal(std::string_view(directIO).substr(directIOHead.size()), eventNumber));

    const std::string entry = formatEntry(QTime(0, 0).addSecs(seconds), name, text);
    FUZZ_CHECK(entry.size() == 8 + 1 + name.size() + 2 + text.size() + 2);
    FUZZ_CHECK(entry.ends_with("\r\n"));
    return 0;
}
