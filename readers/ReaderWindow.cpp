#include "ReaderWindow.h"

#include "WindowPlacement.h"

namespace korvane::readers {

ReaderWindow::ReaderWindow(ReaderSet& set) : QWidget(nullptr, Qt::Window), m_set(set) {
    // The console keeps the keyboard while the tester swipes.
    setAttribute(Qt::WA_ShowWithoutActivating);
    connect(&set, &ReaderSet::opened, this, [this] { readerOpened(); });
    connect(&set, &ReaderSet::closed, this, [this] { readerClosed(); });
    connect(&set, &ReaderSet::stateChanged, this, [this] { refresh(); });
}

bool ReaderWindow::showAgain() {
    if (!m_set.hasOpenReader())
        return false;
    show();
    raise();
    return true;
}

void ReaderWindow::appear() {
    // Placed once: afterwards the window stays where the tester moves it.
    if (!m_placed) {
        m_placed = true;
        ui::placeBesideActiveWindow(*this);
    }
    show();
    raise();
}

void ReaderWindow::install() {
    if (m_set.hasOpenReader())
        readerOpened();
    QPointer<ReaderWindow> guard(this);
    connect(&m_set, &QObject::destroyed, [guard] { delete guard.data(); });
}

} // namespace korvane::readers
