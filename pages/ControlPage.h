#pragma once
// The reader's common state and the four switchable input properties.

#include "Page.h"

class QCheckBox;
class QLineEdit;

namespace korvane::pages {

class DropDownList;

class ControlPage : public Page {
    Q_OBJECT
public:
    enum Id {
        ClaimedId = 1011,
        AutoDisableId = 1010,
        DeviceEnabledId = 1013,
        FreezeEventsId = 1014,
        DataEventEnabledId = 1012,
        CapPowerReportingId = 1035,
        PowerNotifyId = 1031,
        PowerStateId = 1034,
        StateId = 1033,
        DataCountId = 1036,
        EncodingMaxLengthId = 1038,
        TracksToWriteId = 1039,
        CheckHealthTextId = 1037,
    };

    ControlPage(PageHost& host, QWidget* parent);

    // Device phase: Claimed to CheckHealthText, State alone at startup, and
    // after Close DeviceEnabled and FreezeEvents unchecked without a read
    // before State. TrackWriting phase: EncodingMaxLength and TracksToWrite.
    void refresh(const RefreshContext& context) override;

private:
    void refreshState();

    // A click toggled box; write its new state through the switch, and put it
    // back when the device is closed (no refresh then corrects it).
    void switchBox(QCheckBox* box, int32_t (PageHost::*setter)(bool));

    QCheckBox* m_claimed;
    QCheckBox* m_autoDisable;
    QCheckBox* m_deviceEnabled;
    QCheckBox* m_freezeEvents;
    QCheckBox* m_dataEventEnabled;
    QLineEdit* m_capPowerReporting;
    DropDownList* m_powerNotify;
    QLineEdit* m_powerState;
    QLineEdit* m_state;
    QLineEdit* m_dataCount;
    QLineEdit* m_encodingMaxLength;
    QLineEdit* m_tracksToWrite;
    QLineEdit* m_checkHealthText;
};

} // namespace korvane::pages
