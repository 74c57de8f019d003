#pragma once
// The report texts of the control's four events, apart from the dialog so
// they can be checked for any value the control may pass.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace korvane::console {

// "0x" and at least `digits` uppercase hex digits.
std::string hexText(uint32_t value, int digits);

// The text of an error event; the per-track form lists the four track codes
// held in the bytes of the extended code, track 1 in the lowest.
std::string errorEventText(bool perTrack, int32_t resultCode, int32_t resultCodeExtended,
                           int32_t errorLocus, int32_t errorResponse);

// The line after the tester has answered an error event.
std::string errorReturnText(int32_t errorResponse);

// The data event's status: "0x" and 8 uppercase hex digits.
std::string dataStatusText(int32_t status);

struct EventLine {
    std::string name;
    std::string text;
};

// One line per track, the length in the status byte of that track.
std::array<EventLine, 4> trackLengthLines(int32_t status);

// None for data the report does not name: such an update is not reported.
std::optional<std::string> statusUpdateText(int32_t data);

std::string directIOText(int32_t eventNumber);

} // namespace korvane::console
