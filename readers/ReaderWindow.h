#pragma once
// What the reader windows of every kind share: a top-level window of its own
// that follows its set of readers. It appears while one of them is open,
// beside the console the first time and afterwards where the tester moved
// it, without taking the keyboard; it hides when the reader closes.

#include "ReaderSet.h"

#include <QPointer>
#include <QWidget>

namespace korvane::readers {

class ReaderWindow : public QWidget {
    Q_OBJECT
public:
    // Shows the window again, in front, while its reader is open (the tester
    // may have closed it); false when no reader of its kind is open.
    bool showAgain();

protected:
    explicit ReaderWindow(ReaderSet& set);

    // The set's reader opened (also when the window is installed while one
    // is open), closed, or changed what the window shows.
    virtual void readerOpened() = 0;
    virtual void readerClosed() = 0;
    virtual void refresh() = 0;
    // Shows the window in front; placed beside the active window the first time.
    void appear();

private:
    template <class Window, class Set>
    friend Window* installReaderWindow(Set& set);
    // Catches up with a reader already open; the window is deleted with the set.
    void install();

    ReaderSet& m_set;
    bool m_placed = false;
};

// Called once at start-up: the window of a kind, shown whenever one of its
// readers is open. The window lives as long as the set.
template <class Window, class Set>
Window* installReaderWindow(Set& set) {
    auto* window = new Window(set);
    window->install();
    return window;
}

} // namespace korvane::readers
