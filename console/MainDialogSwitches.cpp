// The ten property switches (one shape for all) and the two timers.

#include "MainDialog.h"

#include "OposCodes.h"
#include "Prompter.h"

#include <QTimer>

#include <array>

namespace korvane::console {

namespace {

using control::COPOSMSR1;
using pages::Switch;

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
static_assert(rowsInEnumOrder(), "one row per switch, in the order of the enum");

} // namespace

int32_t MainDialog::propertySwitch(pages::Switch which, int32_t value) {
    const auto index = static_cast<size_t>(which);
    if (index >= kSwitches.size())
        return opos_codes::OPOS_E_ILLEGAL;
    const SwitchRow& row = kSwitches[index];
    if (row.setBool != nullptr) {
        (m_msr.*row.setBool)(value != 0);
    } else {
        (m_msr.*row.setLong)(value);
    }
    const int32_t rc = m_msr.GetResultCode();
    if (rc != opos_codes::OPOS_E_CLOSED)
        refreshPages(false);
    resultLine(row.reportName, rc, 0);
    return rc;
}

void MainDialog::refreshTick() {
    if (m_opened)
        refreshPages(false);
}

void MainDialog::versionWatchTick() {
    m_versionTimer->stop();
    repaint(); // fully drawn before a message box covers it
    const int32_t version = m_msr.GetDeviceControlVersion();
    if (version < kRequiredControlVersion) {
        ui::Prompter::message(
            this,
            QStringLiteral("The old DeviceControl Version %1 was found.\nHowever, the version "
                           "1013000 or above is requested.\n\n(WARNING:)\nThe old version "
                           "will cause some functions error.")
                .arg(version));
    }
}

} // namespace korvane::console
