#include "TrackDataPage.h"

#include "PageLayout.h"
#include "PageText.h"

#include <QLineEdit>

namespace korvane::pages {

TrackDataPage::TrackDataPage(PageHost& host, QWidget* parent) : Page(host, parent) {
    auto* layout = new PageLayout(this);
    layout->setPageSize(266, 145);
    // The discretionary fields start further right: their labels are longer.
    const Column track{10, 50, 62, 196};
    const Column discretionary{10, 98, 110, 148};
    m_track1 = layout->labelledField(Track1DataId, QStringLiteral("Track1Data:"), track, 10);
    m_track1Discretionary = layout->labelledField(
        Track1DiscretionaryDataId, QStringLiteral("Track1DiscretionaryData:"), discretionary, 30);
    m_track2 = layout->labelledField(Track2DataId, QStringLiteral("Track2Data:"), track, 50);
    m_track2Discretionary = layout->labelledField(
        Track2DiscretionaryDataId, QStringLiteral("Track2DiscretionaryData:"), discretionary, 70);
    m_track3 = layout->labelledField(Track3DataId, QStringLiteral("Track3Data:"), track, 90);
    m_track4 = layout->labelledField(Track4DataId, QStringLiteral("Track4Data:"), track, 110);
    PageLayout::growWithWindow({m_track1, m_track1Discretionary, m_track2, m_track2Discretionary,
                                m_track3, m_track4});
}

void TrackDataPage::refresh(const RefreshContext& context) {
    if (context.phase != RefreshPhase::Card)
        return;
    showText(m_track1, markUpDel(control().GetTrack1Data()));
    showText(m_track1Discretionary, markUpDel(control().GetTrack1DiscretionaryData()));
    showText(m_track2, markUpDel(control().GetTrack2Data()));
    showText(m_track2Discretionary, control().GetTrack2DiscretionaryData());
    showText(m_track3, markUpDel(control().GetTrack3Data()));
    showText(m_track4, control().GetTrack4Data());
}

} // namespace korvane::pages
