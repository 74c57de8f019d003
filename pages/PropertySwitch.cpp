/*
 * Turns a switch and a value into one property write on the control. It uses a table with one row
 * per switch, and each row holds the name to report and either a boolean or a long setter.
 */
#include "PropertySwitch.h"

#include "OposCodes.h"

#include <array>

namespace korvane::pages {

namespace {

using control::COPOSMSR1;

struct SwitchRow {
    Switch which;
    const char* reportName;
    void (COPOSMSR1::*setBool)(bool);
    void (COPOSMSR1::*setLong)(int32_t);
};

constexpr std::array<SwitchRow, 10> kSwitches{{
    {Switch::AutoDisable, "SetAutoDisable", &COPOSMSR1::SetAutoDisable, nullptr},
    {Switch::DeviceEnabled, "SetDeviceEnabled", &COPOSMSR1::SetDeviceEnabled, nullptr},
    {Switch::FreezeEvents, "SetFreezeEvents", &COPOSMSR1::SetFreezeEvents, nullptr},
    {Switch::DataEventEnabled, "SetDataEventEnabled", &COPOSMSR1::SetDataEventEnabled, nullptr},
    {Switch::DecodeData, "SetDecodeData", &COPOSMSR1::SetDecodeData, nullptr},
    {Switch::ParseDecodeData, "SetParseDecodeData", &COPOSMSR1::SetParseDecodeData, nullptr},
    {Switch::TransmitSentinels, "SetTransmitSentinels", &COPOSMSR1::SetTransmitSentinels, nullptr},
    {Switch::TracksToRead, "SetTracksToRead", nullptr, &COPOSMSR1::SetTracksToRead},
    {Switch::ErrorReportingType, "SetErrorReportingType", nullptr,
     &COPOSMSR1::SetErrorReportingType},
    {Switch::BinaryConversion, "SetBinaryConversion", nullptr, &COPOSMSR1::SetBinaryConversion},
}};

constexpr bool rowsInEnumOrder() {
    for (size_t i = 0; i < kSwitches.size(); ++i) {
        if (static_cast<size_t>(kSwitches[i].which) != i)
            return false;
    }
    return true;
}
// switchProperty indexes kSwitches by the enum's value, which only finds the right row while this
// holds.
static_assert(rowsInEnumOrder(), "one row per switch, in the order of the enum");

} // namespace

int32_t switchProperty(PageHost& host, Switch which, int32_t value,
                       const std::function<void()>& refreshPages) {
    const auto index = static_cast<size_t>(which);
    // An out-of-range switch returns OPOS_E_ILLEGAL without touching the control or reporting
    // anything.
    if (index >= kSwitches.size())
        return opos_codes::OPOS_E_ILLEGAL;
    const SwitchRow& row = kSwitches[index];
    COPOSMSR1& msr = host.control();
    // Boolean properties take any nonzero value as true.
    if (row.setBool != nullptr) {
        (msr.*row.setBool)(value != 0);
    } else {
        (msr.*row.setLong)(value);
    }
    const int32_t rc = msr.GetResultCode();
    // rc is read before the refresh, so the code reported is the write's own and not one left by
    // the refresh's reads.
    if (rc != opos_codes::OPOS_E_CLOSED)
        refreshPages();
    host.resultLine(row.reportName, rc, 0);
    return rc;
}

} // namespace korvane::pages
