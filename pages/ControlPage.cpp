#include "ControlPage.h"

namespace korvane::pages {

ControlPage::ControlPage(PageHost& host, QWidget* parent) : Page(host, parent) {}

void ControlPage::refreshClaimed() {  }
void ControlPage::refreshAutoDisable() {  }
void ControlPage::refreshDeviceEnabled() {  }
void ControlPage::refreshFreezeEvents() {  }
void ControlPage::refreshDataEventEnabled() {  }
void ControlPage::refreshCapPowerReporting() {  }
void ControlPage::refreshPowerNotify() {  }
void ControlPage::refreshPowerState() {  }
void ControlPage::refreshState() {  }
void ControlPage::refreshDataCount() {  }
void ControlPage::refreshCheckHealthText() {  }
void ControlPage::refreshEncodingMaxLength() {  }
void ControlPage::refreshTracksToWrite() {  }
void ControlPage::uncheckDeviceEnabledAndFreezeEvents() {  }

} // namespace korvane::pages
