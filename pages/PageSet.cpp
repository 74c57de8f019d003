/*
 * Creates the eight tab pages in a fixed order and runs refresh passes over them. The order of
 * m_pages is both the tab order and the order in which each phase visits the pages. The
 * Description page is also kept in m_description, because the version it reads decides whether the
 * TrackWriting phase runs.
 */
#include "PageSet.h"

#include "AuthenticationPage.h"
#include "CardDataPage.h"
#include "ControlPage.h"
#include "DescriptionPage.h"
#include "EncryptionPage.h"
#include "ParsedDataPage.h"
#include "TrackControlPage.h"
#include "TrackDataPage.h"

#include <QTabWidget>

namespace korvane::pages {

PageSet::PageSet(PageHost& host, QTabWidget& tabs) : m_host(host), m_tabs(tabs) {
    m_description = add<DescriptionPage>(QStringLiteral("Description"));
    add<ControlPage>(QStringLiteral("Control"));
    add<TrackControlPage>(QStringLiteral("Track Control"));
    add<TrackDataPage>(QStringLiteral("Track Data"));
    add<ParsedDataPage>(QStringLiteral("Parsed Data"));
    add<CardDataPage>(QStringLiteral("Card Data"));
    add<EncryptionPage>(QStringLiteral("Encryption"));
    add<AuthenticationPage>(QStringLiteral("Authentication"));
}

// Each page is parented to the tabs widget and handed to addTab; m_pages only points to the pages
// and does not own them.
template <class P> P* PageSet::add(const QString& caption) {
    auto* page = new P(m_host, &m_tabs);
    m_tabs.addTab(page, caption);
    m_pages.push_back(page);
    return page;
}

void PageSet::refresh(RefreshReason reason) {
    refreshPhase(reason, RefreshPhase::Device);
    // Startup and Closed stop after the Device phase.
    if (!fullPass(reason))
        return;
    // The version was read in this pass's Device phase.
    if (!lacksTrackWriting())
        refreshPhase(reason, RefreshPhase::TrackWriting);
    refreshPhase(reason, RefreshPhase::Card);
}

void PageSet::refreshPhase(RefreshReason reason, RefreshPhase phase) {
    const RefreshContext context{reason, phase};
    for (Page* page : m_pages)
        page->refresh(context);
}

bool PageSet::lacksTrackWriting() const {
    return m_description->controlVersion() == DescriptionPage::ControlVersion19;
}

} // namespace korvane::pages
