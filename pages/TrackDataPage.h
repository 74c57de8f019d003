#pragma once
// The track strings of the last card.

#include "Page.h"

namespace korvane::pages {

class TrackDataPage : public Page {
    Q_OBJECT
public:
    TrackDataPage(PageHost& host, QWidget* parent);

    void refreshTrackData();
};

} // namespace korvane::pages
