#pragma once
// The reader's common state and the four switchable input properties.

#include "Page.h"

namespace korvane::pages {

class ControlPage : public Page {
    Q_OBJECT
public:
    ControlPage(PageHost& host, QWidget* parent);

    void refreshClaimed();
    void refreshAutoDisable();
    void refreshDeviceEnabled();
    void refreshFreezeEvents();
    void refreshDataEventEnabled();
    void refreshCapPowerReporting();
    void refreshPowerNotify();
    void refreshPowerState();
    void refreshState();
    void refreshDataCount();
    void refreshCheckHealthText();
    void refreshEncodingMaxLength();
    void refreshTracksToWrite();
    void uncheckDeviceEnabledAndFreezeEvents();
};

} // namespace korvane::pages
