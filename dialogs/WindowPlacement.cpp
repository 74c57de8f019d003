#include "WindowPlacement.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdint>

namespace korvane::ui {

namespace {

constexpr int kGap = 8;

int64_t overlap(const QRect& a, const QRect& b) {
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : int64_t(both.width()) * both.height();
}

int64_t overlapWithAll(const QRect& frame, const std::vector<QRect>& rects) {
    int64_t sum = 0;
    for (const QRect& r : rects)
        sum += overlap(frame, r);
    return sum;
}

QRect clampedTo(QRect frame, const QRect& screen) {
    frame.moveLeft(std::clamp(frame.left(), screen.left(),
                              std::max(screen.left(), screen.right() + 1 - frame.width())));
    frame.moveTop(std::clamp(frame.top(), screen.top(),
                             std::max(screen.top(), screen.bottom() + 1 - frame.height())));
    return frame;
}

// The frame margins a window of this application gets from the window
// manager, as the console has them. Asked of the window system each time: the
// widget's own record of its frame may not have caught up yet.
QMargins frameMargins(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

// The part of the screen windows may use; the whole screen when the window
// manager has not said (yet) or said nonsense.
QRect usableArea(const QScreen& screen) {
    const QRect available = screen.availableGeometry().intersected(screen.geometry());
    return available.width() >= screen.geometry().width() / 2 &&
                   available.height() >= screen.geometry().height() / 2
               ? available
               : screen.geometry();
}

void addButtons(const QWidget& window, std::vector<QRect>& rects) {
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->window() != &window)
            continue;
        rects.push_back(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
    }
}

// A window manager may put a new window elsewhere than asked (its own
// placement, or the position taken as the client's before the frame is
// known). Once the window is on the screen with its frame, this puts it
// where it was placed, a few times at most and only just after it shows.
class PlacementKeeper : public QObject {
public:
    static constexpr const char* kName = "placementKeeper";

    PlacementKeeper(QWidget& window, QPoint frameTopLeft)
        : QObject(&window), m_window(window), m_place(frameTopLeft) {
        setObjectName(QString::fromLatin1(kName));
        window.installEventFilter(this);
        QTimer::singleShot(kSettleMs, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && (event->type() == QEvent::Move || event->type() == QEvent::Show) &&
            m_window.isVisible() && framePosition() != m_place && m_corrections < 3) {
            ++m_corrections;
            QTimer::singleShot(0, this, [this] { m_window.move(m_place); });
        }
        return false;
    }

private:
    QPoint framePosition() const {
        const QWindow* handle = m_window.windowHandle();
        return handle ? handle->framePosition() : m_window.pos();
    }

    static constexpr int kSettleMs = 1500;
    QWidget& m_window;
    QPoint m_place;
    int m_corrections = 0;
};

// How much of the buttons on the screen the frame hides, and of its own
// buttons the console and the other windows hide.
int64_t hiddenButtons(const QRect& frame, const PlacementRoom& room) {
    int64_t sum = overlapWithAll(frame, room.keepFree);
    for (const QRect& own : room.ownButtons) {
        const QRect placed = own.translated(frame.topLeft());
        sum += overlap(placed, room.console) + overlapWithAll(placed, room.windows);
    }
    return sum;
}

QRect placeFrameOfSize(QSize frame, const PlacementRoom& room) {
    const QRect& screen = room.screen;
    frame = frame.boundedTo(screen.size());
    const QRect& console = room.console;

    auto at = [&](int x, int y) { return clampedTo(QRect(QPoint(x, y), frame), screen); };
    const int right = console.right() + 1 + kGap;
    const int left = console.left() - kGap - frame.width();
    const int below = console.bottom() + 1 + kGap;
    const int above = console.top() - kGap - frame.height();
    const bool rightFirst = screen.right() - console.right() >= console.left() - screen.left();

    // Beside the console first: the first of these that covers nothing wins.
    std::vector<QRect> candidates;
    const std::array<int, 2> sides = rightFirst ? std::array{right, left} : std::array{left, right};
    for (const int x : sides)
        candidates.push_back(at(x, console.top()));
    for (const int y : {below, above})
        candidates.push_back(at(console.left(), y));
    for (const QRect& c : candidates) {
        if (overlap(c, console) == 0 && overlapWithAll(c, room.windows) == 0)
            return c;
    }

    // No room beside it: any place against an edge of the screen, the console,
    // another window or a button, and of those the one that hides the fewest
    // buttons, then the least of the console.
    std::vector<int> xs{screen.left(), screen.right() + 1 - frame.width(), right, left};
    std::vector<int> ys{screen.top(), screen.bottom() + 1 - frame.height(), console.top(), below,
                        above};
    auto edgesOf = [&](const std::vector<QRect>& rects) {
        for (const QRect& r : rects) {
            xs.push_back(r.right() + 1 + kGap);
            xs.push_back(r.left() - kGap - frame.width());
            ys.push_back(r.bottom() + 1 + kGap);
            ys.push_back(r.top() - kGap - frame.height());
        }
    };
    edgesOf(room.windows);
    edgesOf(room.keepFree);
    for (const int x : xs)
        for (const int y : ys)
            candidates.push_back(at(x, y));
    QRect best = candidates.front();
    auto score = [&](const QRect& c) {
        return std::array<int64_t, 3>{hiddenButtons(c, room), overlap(c, console),
                                      overlapWithAll(c, room.windows)};
    };
    auto bestScore = score(best);
    for (const QRect& c : candidates) {
        const auto s = score(c);
        if (s < bestScore) {
            best = c;
            bestScore = s;
        }
    }
    return best;
}

} // namespace

QRect placeFrame(QSize frame, const PlacementRoom& room, QSize smallest) {
    QRect best = placeFrameOfSize(frame, room);
    // A window that may shrink does, step by step, until it hides no button.
    const QSize floor = smallest.boundedTo(frame);
    for (int percent = 90; smallest.isValid() && percent >= 0; percent -= 10) {
        if (hiddenButtons(best, room) == 0)
            break;
        const QSize smaller(floor.width() + (frame.width() - floor.width()) * percent / 100,
                            floor.height() + (frame.height() - floor.height()) * percent / 100);
        const QRect c = placeFrameOfSize(smaller, room);
        if (hiddenButtons(c, room) < hiddenButtons(best, room))
            best = c;
    }
    return best;
}

void placeBeside(QWidget& window, const QWidget* console, QSize smallest) {
    if (console == nullptr || console == &window || !console->isVisible() ||
        console->screen() == nullptr)
        return;
    // Not shown yet, the window has no frame: it will get the console's.
    const QMargins margins = frameMargins(*console);
    PlacementRoom room;
    room.screen = usableArea(*console->screen());
    room.console = console->geometry().marginsAdded(margins);
    addButtons(*console, room.keepFree);
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == console || other == &window || !other->isVisible() ||
            !other->isWindow() || other->windowType() == Qt::Popup ||
            other->windowType() == Qt::ToolTip)
            continue;
        room.windows.push_back(other->frameGeometry());
        addButtons(*other, room.keepFree);
    }
    if (window.layout())
        window.layout()->activate();
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->isHidden() || button->window() != &window)
            continue;
        room.ownButtons.push_back(QRect(button->mapTo(&window, QPoint(0, 0)), button->size())
                                      .translated(margins.left(), margins.top()));
    }
    const QSize client = window.size();
    const QSize frame = client.grownBy(margins);
    const QRect placed =
        placeFrame(frame, room, smallest.isValid() ? smallest.grownBy(margins) : QSize());
    if (placed.size() != frame)
        window.resize(placed.size().shrunkBy(margins).expandedTo(window.minimumSize()));
    // A window's position is its frame's.
    window.move(placed.topLeft());
    delete window.findChild<QObject*>(PlacementKeeper::kName, Qt::FindDirectChildrenOnly);
    new PlacementKeeper(window, placed.topLeft());
}

void placeBesideActiveWindow(QWidget& window) {
    // The active window may be a list's popup, closing as the command runs:
    // the console is the window that owns it.
    auto usable = [&window](const QWidget* top) {
        return top != nullptr && top != &window && top->isVisible() &&
               top->windowType() != Qt::Popup && top->windowType() != Qt::ToolTip;
    };
    const QWidget* console = QApplication::activeWindow();
    if (console != nullptr && console->windowType() == Qt::Popup && console->parentWidget())
        console = console->parentWidget()->window();
    if (!usable(console)) {
        console = nullptr;
        for (const QWidget* top : QApplication::topLevelWidgets()) {
            if (usable(top) && qobject_cast<const QDialog*>(top) && top->parentWidget() == nullptr) {
                console = top;
                break;
            }
        }
    }
    // Sized as it will show: the style changes sizes when it is applied.
    window.ensurePolished();
    for (QWidget* child : window.findChildren<QWidget*>())
        child->ensurePolished();
    window.adjustSize();
    placeBeside(window, console);
}

} // namespace korvane::ui
