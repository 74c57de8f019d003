#pragma once
// Decoding capabilities and the MSR input settings.

#include "Page.h"

namespace korvane::pages {

class TrackControlPage : public Page {
    Q_OBJECT
public:
    TrackControlPage(PageHost& host, QWidget* parent);

    void refreshCapabilities();
    void refreshCapTransmitSentinels();
    void refreshDecodeData();
    void refreshParseDecodeData();
    void refreshTransmitSentinels();
    void refreshErrorReportingType();
    void refreshBinaryConversion();
    void refreshCapWritableTracks();
    void synchronizeTracksToRead();
};

} // namespace korvane::pages
