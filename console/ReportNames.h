#pragma once
// The names and fixed texts the test report gives to OPOS codes, in one place.
// Every table is checked against the OPOS constants when this header compiles.

#include "OposCodes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::console {

namespace names {

namespace oc = opos_codes;

// Common result codes, indexed by (value - 100); entry 0 names success.
inline constexpr std::array<std::string_view, 15> kResultCodes{
    "OPOS_SUCCESS",     "OPOS_E_CLOSED",   "OPOS_E_CLAIMED",  "OPOS_E_NOTCLAIMED",
    "OPOS_E_NOSERVICE", "OPOS_E_DISABLED", "OPOS_E_ILLEGAL",  "OPOS_E_NOHARDWARE",
    "OPOS_E_OFFLINE",   "OPOS_E_NOEXIST",  "OPOS_E_EXISTS",   "OPOS_E_FAILURE",
    "OPOS_E_TIMEOUT",   "OPOS_E_BUSY",     "OPOS_E_EXTENDED",
};
static_assert(kResultCodes[oc::OPOS_E_CLOSED - oc::OPOSERR] == "OPOS_E_CLOSED");
static_assert(kResultCodes[oc::OPOS_E_DISABLED - oc::OPOSERR] == "OPOS_E_DISABLED");
static_assert(kResultCodes[oc::OPOS_E_FAILURE - oc::OPOSERR] == "OPOS_E_FAILURE");
static_assert(kResultCodes[oc::OPOS_E_EXTENDED - oc::OPOSERR] == "OPOS_E_EXTENDED");
static_assert(kResultCodes.size() == oc::OPOS_E_EXTENDED - oc::OPOSERR + 1);

struct CodeName {
    int32_t value;
    std::string_view name;
};

// MSR extended results, per card or per track; 0 is a track without error.
inline constexpr std::array<CodeName, 5> kExtended{{
    {oc::OPOS_SUCCESS, "OPOS_SUCCESS"},
    {oc::OPOS_EMSR_START, "OPOS_EMSR_START"},
    {oc::OPOS_EMSR_END, "OPOS_EMSR_END"},
    {oc::OPOS_EMSR_PARITY, "OPOS_EMSR_PARITY"},
    {oc::OPOS_EMSR_LRC, "OPOS_EMSR_LRC"},
}};

inline constexpr std::array<CodeName, 4> kStatusUpdates{{
    {oc::OPOS_SUE_POWER_ONLINE, "OPOS_SUE_POWER_ONLINE"},
    {oc::OPOS_SUE_POWER_OFF, "OPOS_SUE_POWER_OFF"},
    {oc::OPOS_SUE_POWER_OFFLINE, "OPOS_SUE_POWER_OFFLINE"},
    {oc::OPOS_SUE_POWER_OFF_OFFLINE, "OPOS_SUE_POWER_OFF_OFFLINE"},
}};

inline constexpr std::array<CodeName, 3> kCheckHealthLevels{{
    {oc::OPOS_CH_INTERNAL, "INTERNAL"},
    {oc::OPOS_CH_EXTERNAL, "EXTERNAL"},
    {oc::OPOS_CH_INTERACTIVE, "INTERACTIVE"},
}};

template <size_t N>
constexpr bool valuesAscendByOne(const std::array<CodeName, N>& table, int32_t first) {
    for (size_t i = 0; i < N; ++i) {
        if (table[i].value != first + static_cast<int32_t>(i))
            return false;
    }
    return true;
}
static_assert(kExtended[0].value == oc::OPOS_SUCCESS && kExtended[1].value == oc::OPOS_EMSR_START &&
              kExtended[2].value == oc::OPOS_EMSR_END &&
              kExtended[3].value == oc::OPOS_EMSR_PARITY &&
              kExtended[4].value == oc::OPOS_EMSR_LRC);
static_assert(valuesAscendByOne(kStatusUpdates, oc::OPOS_SUE_POWER_ONLINE));
static_assert(valuesAscendByOne(kCheckHealthLevels, oc::OPOS_CH_INTERNAL));

template <size_t N>
constexpr std::optional<std::string_view> find(const std::array<CodeName, N>& table,
                                               int32_t value) {
    for (const auto& entry : table) {
        if (entry.value == value)
            return entry.name;
    }
    return std::nullopt;
}

} // namespace names

// "OPOS_E_CLOSED" .. "OPOS_E_EXTENDED" for 101..114, "OPOS_SUCCESS" for 0.
constexpr std::optional<std::string_view> resultCodeName(int32_t code) {
    if (code == opos_codes::OPOS_SUCCESS)
        return names::kResultCodes[0];
    if (code > opos_codes::OPOSERR && code <= opos_codes::OPOS_E_EXTENDED)
        return names::kResultCodes[static_cast<size_t>(code - opos_codes::OPOSERR)];
    return std::nullopt;
}
constexpr std::optional<std::string_view> extendedName(int32_t code) {
    return names::find(names::kExtended, code);
}
constexpr std::optional<std::string_view> statusUpdateName(int32_t data) {
    return names::find(names::kStatusUpdates, data);
}
constexpr std::optional<std::string_view> checkHealthLevelName(int32_t level) {
    return names::find(names::kCheckHealthLevels, level);
}
// Anything but Clear and Continue Input reads as Retry.
constexpr std::string_view errorResponseName(int32_t response) {
    switch (response) {
    case opos_codes::OPOS_ER_CLEAR:
        return "OPOS_ER_CLEAR";
    case opos_codes::OPOS_ER_CONTINUEINPUT:
        return "OPOS_ER_CONTINUEINPUT";
    default:
        return "OPOS_ER_RETRY";
    }
}
// The whole locus line, starting on a new line.
constexpr std::string_view errorLocusText(int32_t locus) {
    switch (locus) {
    case opos_codes::OPOS_EL_INPUT:
        return "\r\n\t\tErrorLocus = OPOS_EL_INPUT";
    case opos_codes::OPOS_EL_INPUT_DATA:
        return "\r\n\t\tErrorLocus = OPOS_EL_INPUT_DATA";
    default:
        return "\r\n\t\tErrorLocus = OPOS_EL_INPUT_OUTPUT";
    }
}

static_assert(resultCodeName(101) == "OPOS_E_CLOSED");
static_assert(!resultCodeName(100) && !resultCodeName(115) && !resultCodeName(-1));
static_assert(errorResponseName(11) == "OPOS_ER_RETRY" && errorResponseName(0) == "OPOS_ER_RETRY");

// The text of a result line: "Succeeded!" or "Failed!" with the code's detail.
std::string resultText(int32_t resultCode, int32_t extendedCode);

} // namespace korvane::console
