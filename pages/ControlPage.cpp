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
    const bool checked = box->isChecked();
    if ((host().*setter)(checked) == opos_codes::OPOS_E_CLOSED) {
        box->setChecked(!checked);
    }
}

void ControlPage::refreshClaimed() {
    m_claimed->setChecked(control().GetClaimed());
}
void ControlPage::refreshAutoDisable() {
    m_autoDisable->setChecked(control().GetAutoDisable());
}
void ControlPage::refreshDeviceEnabled() {
    m_deviceEnabled->setChecked(control().GetDeviceEnabled());
}
void ControlPage::refreshFreezeEvents() {
    m_freezeEvents->setChecked(control().GetFreezeEvents());
}
void ControlPage::refreshDataEventEnabled() {
    m_dataEventEnabled->setChecked(control().GetDataEventEnabled());
}
void ControlPage::refreshCapPowerReporting() {
    showTableText(m_capPowerReporting, capPowerReportingText(control().GetCapPowerReporting()));
}
void ControlPage::refreshPowerNotify() {
    m_powerNotify->selectPosition(control().GetPowerNotify());
}
void ControlPage::refreshPowerState() {
    showTableText(m_powerState, powerStateText(control().GetPowerState()));
}
void ControlPage::refreshState() {
    showTableText(m_state, stateText(control().GetState()));
}
void ControlPage::refreshDataCount() {
    showDecimal(m_dataCount, control().GetDataCount());
}
void ControlPage::refreshCheckHealthText() {
    showText(m_checkHealthText, control().GetCheckHealthText());
}
void ControlPage::refreshEncodingMaxLength() {
    showDecimal(m_encodingMaxLength, control().GetEncodingMaxLength());
}
void ControlPage::refreshTracksToWrite() {
    showDecimal(m_tracksToWrite, control().GetTracksToWrite());
}

void ControlPage::uncheckDeviceEnabledAndFreezeEvents() {
    m_deviceEnabled->setChecked(false);
    m_freezeEvents->setChecked(false);
}

void ControlPage::refreshInOrder() {
    refreshClaimed();
    refreshAutoDisable();
    refreshDeviceEnabled();
    refreshFreezeEvents();
    refreshDataEventEnabled();
    refreshCapPowerReporting();
    refreshPowerNotify();
    refreshPowerState();
    refreshState();
    refreshDataCount();
    refreshCheckHealthText();
}

} // namespace korvane::pages
