/*
 * Shows the reader's common properties as check boxes and read-only fields, and lets four of the
 * boxes write their property through the host's switches. A click goes through switchBox, which
 * hands the box's new state to a PageHost setter; the host writes, reports and refreshes the
 * pages. Only a closed-device result is undone here. refresh reads the Device-phase properties in
 * a fixed order, with fewer reads at Startup and after Close, and reads the two track-writing
 * lengths in the TrackWriting phase.
 */
#include "ControlPage.h"

#include "OposCodes.h"
#include "PageLayout.h"
#include "PageText.h"

#include <QCheckBox>
#include <QLineEdit>

namespace korvane::pages {

namespace {

// Fields whose value has no text keep what they showed.
void showTableText(QLineEdit* field, std::optional<std::string_view> text) {
    if (text) {
        field->setText(toQString(*text));
    }
}

} // namespace

ControlPage::ControlPage(PageHost& host, QWidget* parent) : Page(host, parent) {
    auto* layout = new PageLayout(this);
    layout->setPageSize(274, 142);

    // Claimed is built disabled with its label on the right, so it only mirrors the control.
    m_claimed = layout->checkBoxLabelRight(ClaimedId, QStringLiteral("Claimed"),
                                           QRect(10, 8, 10, 10), 80, false);
    m_autoDisable =
        layout->checkBox(AutoDisableId, QStringLiteral("AutoDisable"), QRect(10, 22, 92, 10));
    m_deviceEnabled =
        layout->checkBox(DeviceEnabledId, QStringLiteral("DeviceEnabled"), QRect(10, 36, 92, 10));
    m_freezeEvents =
        layout->checkBox(FreezeEventsId, QStringLiteral("FreezeEvents"), QRect(10, 50, 92, 10));
    m_dataEventEnabled = layout->checkBox(DataEventEnabledId, QStringLiteral("DataEventEnabled"),
                                          QRect(10, 64, 92, 10));

    const Column writing{10, 74, 86, 40};
    m_encodingMaxLength = layout->labelledField(EncodingMaxLengthId,
                                                QStringLiteral("EncodingMaxLength:"), writing, 80);
    m_tracksToWrite =
        layout->labelledField(TracksToWriteId, QStringLiteral("TracksTowrite:"), writing, 96);

    const Column right{136, 74, 212, 54};
    m_capPowerReporting =
        layout->labelledField(CapPowerReportingId, QStringLiteral("CapPowerReporting:"), right, 8);
    m_powerNotify = layout->labelledList(PowerNotifyId, QStringLiteral("PowerNotify:"), right, 24,
                                         listEntries(PowerNotifyEntries));
    // Display only: nothing on this page writes PowerNotify.
    m_powerNotify->setEnabled(false);
    m_powerState = layout->labelledField(PowerStateId, QStringLiteral("PowerState:"), right, 40);
    m_state = layout->labelledField(StateId, QStringLiteral("State:"), right, 56);
    m_dataCount = layout->labelledField(DataCountId, QStringLiteral("DataCount:"), right, 72);

    const Column bottom{10, 64, 76, 190};
    m_checkHealthText =
        layout->labelledField(CheckHealthTextId, QStringLiteral("CheckHealthText:"), bottom, 120);

    // clicked is emitted for a tester's toggle but not for setChecked, so refresh can set these
    // boxes without writing anything back.
    connect(m_autoDisable, &QCheckBox::clicked, this,
            [this] { switchBox(m_autoDisable, &PageHost::SetAutoDisable); });
    connect(m_deviceEnabled, &QCheckBox::clicked, this,
            [this] { switchBox(m_deviceEnabled, &PageHost::SetDeviceEnabled); });
    connect(m_freezeEvents, &QCheckBox::clicked, this,
            [this] { switchBox(m_freezeEvents, &PageHost::SetFreezeEvents); });
    connect(m_dataEventEnabled, &QCheckBox::clicked, this,
            [this] { switchBox(m_dataEventEnabled, &PageHost::SetDataEventEnabled); });
}

void ControlPage::switchBox(QCheckBox* box, int32_t (PageHost::*setter)(bool)) {
    // Qt has already toggled the box when clicked fires, so this is the requested new state.
    const bool checked = box->isChecked();
    if ((host().*setter)(checked) == opos_codes::OPOS_E_CLOSED) {
        // Example: DeviceEnabled clicked while closed turns checked, the setter returns
        // OPOS_E_CLOSED, and the box is unchecked again.
        box->setChecked(!checked);
    }
}

void ControlPage::refresh(const RefreshContext& context) {
    // Handled before the Device test and returns, so a TrackWriting pass reads nothing else.
    if (context.phase == RefreshPhase::TrackWriting) {
        showDecimal(m_encodingMaxLength, control().GetEncodingMaxLength());
        showDecimal(m_tracksToWrite, control().GetTracksToWrite());
        return;
    }
    if (context.phase != RefreshPhase::Device)
        return;
    switch (context.reason) {
    case RefreshReason::Startup:
        refreshState();
        return;
    case RefreshReason::Closed:
        // Set without reading the control; Claimed, AutoDisable and DataEventEnabled keep their
        // last shown state.
        m_deviceEnabled->setChecked(false);
        m_freezeEvents->setChecked(false);
        refreshState();
        return;
    default:
        break;
    }
    m_claimed->setChecked(control().GetClaimed());
    m_autoDisable->setChecked(control().GetAutoDisable());
    m_deviceEnabled->setChecked(control().GetDeviceEnabled());
    m_freezeEvents->setChecked(control().GetFreezeEvents());
    m_dataEventEnabled->setChecked(control().GetDataEventEnabled());
    showTableText(m_capPowerReporting, capPowerReportingText(control().GetCapPowerReporting()));
    // The value is used as the list position; one outside the entries, such as 5 in a three-entry
    // list, clears the selection.
    m_powerNotify->selectPosition(control().GetPowerNotify());
    showTableText(m_powerState, powerStateText(control().GetPowerState()));
    // State is read here, between PowerState and DataCount, keeping the fixed read order.
    refreshState();
    showDecimal(m_dataCount, control().GetDataCount());
    showText(m_checkHealthText, control().GetCheckHealthText());
}

// Shared by the Startup, Closed and full Device passes, so State reads the same way in each.
void ControlPage::refreshState() {
    showTableText(m_state, stateText(control().GetState()));
}

} // namespace korvane::pages
