/*
 * Builds the report strings for the control's error, data, status update and direct IO events from
 * their raw numbers. Codes are named through the report-name lookups, and a code without a name
 * falls back to its number.
 */
#include "EventText.h"

#include "ReportNames.h"

#include <cstdio>

namespace korvane::console {

namespace oc = opos_codes;

namespace {

// A code without a name, say 300, gives "OtherError 300".
std::string extendedOrOther(int32_t code) {
    if (auto name = extendedName(code))
        return std::string(*name);
    return "OtherError " + std::to_string(code);
}

// Track n sits in byte n-1 counting from the lowest; for bits 0x04030201, track 2 shifts right by
// 8 and masks to 0x02.
uint32_t trackByte(uint32_t bits, int track) {
    return (bits >> (8 * (track - 1))) & 0xFFu;
}

} // namespace

std::string hexText(uint32_t value, int digits) {
    char buffer[16];
    // The * width takes digits from the argument and 0 pads with zeros; a 32-bit value has at most
    // eight hex digits, so "0x", eight digits and the terminator fit in 16 bytes.
    std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
    return buffer;
}

std::string errorEventText(bool perTrack, int32_t resultCode, int32_t resultCodeExtended,
                           int32_t errorLocus, int32_t errorResponse) {
    // The per-track form starts directly with the result lines, without the heading.
    std::string text = perTrack ? "" : "ErrorEvent is received.";
    text += "\r\n\t\tResultCode = ";
    if (resultCode == oc::OPOS_SUCCESS) {
        text += "OPOS_SUCCESS";
    } else if (resultCode == oc::OPOS_E_EXTENDED) {
        text += "OPOS_E_EXTENDED\r\n\t\tResultCodeExtended = ";
        if (!perTrack) {
            text += extendedOrOther(resultCodeExtended);
        } else {
            const auto bits = static_cast<uint32_t>(resultCodeExtended);
            for (int track = 1; track <= 4; ++track) {
                const auto code = static_cast<int32_t>(trackByte(bits, track));
                text += "\r\n\tTrack" + std::to_string(track) + ' ' + extendedOrOther(code);
            }
        }
    } else if (resultCode == oc::OPOS_E_FAILURE) {
        text += "OPOS_E_FAILURE";
    } else {
        // Any other result code appears as a space and its decimal number.
        text += ' ' + std::to_string(resultCode);
    }
    text += errorLocusText(errorLocus);
    text += "\r\n\t\tErrorResponse = ";
    text += errorResponseName(errorResponse);
    return text;
}

std::string errorReturnText(int32_t errorResponse) {
    return "\r\n\t\tReturn ErrorResponse = " + std::string(errorResponseName(errorResponse));
}

std::string dataStatusText(int32_t status) {
    return hexText(static_cast<uint32_t>(status), 8);
}

std::array<EventLine, 4> trackLengthLines(int32_t status) {
    const auto bits = static_cast<uint32_t>(status);
    std::array<EventLine, 4> lines;
    for (int track = 1; track <= 4; ++track) {
        // Each byte becomes two hex digits; for a status of 0x00002510, Track1 gets 0x10, Track2
        // 0x25, and Track3 and Track4 0x00.
        lines[static_cast<size_t>(track - 1)] = {"\tTrack" + std::to_string(track) + "Data Length",
                                                 hexText(trackByte(bits, track), 2)};
    }
    return lines;
}

std::optional<std::string> statusUpdateText(int32_t data) {
    if (auto name = statusUpdateName(data))
        return "StatusUpdateEvent is received.\r\n\t\tData = " + std::string(*name);
    return std::nullopt;
}

std::string directIOText(int32_t eventNumber) {
    return "DirectIOEvent is received.\r\n\t\tEventNumber = " + std::to_string(eventNumber);
}

} // namespace korvane::console
