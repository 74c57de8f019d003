#include "TrackDataPage.h"

namespace korvane::pages {

TrackDataPage::TrackDataPage(PageHost& host, QWidget* parent) : Page(host, parent) {}

void TrackDataPage::refreshTrackData() {  }

} // namespace korvane::pages
