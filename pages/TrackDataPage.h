#pragma once
// The track strings of the last card.

#include "Page.h"

class QLineEdit;

namespace korvane::pages {

class TrackDataPage : public Page {
    Q_OBJECT
public:
    enum Id {
        Track1DataId = 1028,
        Track1DiscretionaryDataId = 1026,
        Track2DataId = 1010,
        Track2DiscretionaryDataId = 1027,
        Track3DataId = 1011,
        Track4DataId = 1012,
    };

    TrackDataPage(PageHost& host, QWidget* parent);

    // Card phase: the six track strings.
    void refresh(const RefreshContext& context) override;

private:
    QLineEdit* m_track1;
    QLineEdit* m_track1Discretionary;
    QLineEdit* m_track2;
    QLineEdit* m_track2Discretionary;
    QLineEdit* m_track3;
    QLineEdit* m_track4;
};

} // namespace korvane::pages
