#pragma once
// The tab pages in tab order and the one order in which they are refreshed.
// A pass reads the Device phase of every page, then (unless the control is a
// 1.9 one) the TrackWriting phase, then the Card phase.

#include "Page.h"

#include <QString>

#include <cstdint>
#include <vector>

class QTabWidget;

namespace korvane::pages {

class DescriptionPage;

class PageSet {
public:
    // Builds the pages as tabs of tabs; they live as long as tabs does.
    PageSet(PageHost& host, QTabWidget& tabs);

    // Brings the pages up to date for reason.
    void refresh(RefreshReason reason);

    // True while the last DeviceControlVersion read was a 1.9 control's,
    // which has no track-writing members.
    bool lacksTrackWriting() const;

    const std::vector<Page*>& pages() const { return m_pages; }
    template <class P> P* page() const {
        for (Page* each : m_pages) {
            if (auto* found = qobject_cast<P*>(each))
                return found;
        }
        return nullptr;
    }

private:
    template <class P> P* add(const QString& caption);
    void refreshPhase(RefreshReason reason, RefreshPhase phase);

    PageHost& m_host;
    QTabWidget& m_tabs;
    std::vector<Page*> m_pages;
    DescriptionPage* m_description = nullptr;
};

} // namespace korvane::pages
