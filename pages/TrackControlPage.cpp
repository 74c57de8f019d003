#include "TrackControlPage.h"

namespace korvane::pages {

TrackControlPage::TrackControlPage(PageHost& host, QWidget* parent) : Page(host, parent) {}

void TrackControlPage::refreshCapabilities() {  }
void TrackControlPage::refreshCapTransmitSentinels() {  }
void TrackControlPage::refreshDecodeData() {  }
void TrackControlPage::refreshParseDecodeData() {  }
void TrackControlPage::refreshTransmitSentinels() {  }
void TrackControlPage::refreshErrorReportingType() {  }
void TrackControlPage::refreshBinaryConversion() {  }
void TrackControlPage::refreshCapWritableTracks() {  }
void TrackControlPage::synchronizeTracksToRead() {  }

} // namespace korvane::pages
