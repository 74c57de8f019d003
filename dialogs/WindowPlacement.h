#pragma once
// Where a window of its own (a reader's window, the Calls window) appears:
// wholly on the screen with its frame, beside the console where there is
// room, and otherwise where it leaves the buttons of the windows already
// there visible, so that the console keeps its commands in reach.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

namespace korvane::ui {

// What the placement works from, in screen coordinates; frames included.
struct PlacementRoom {
    QRect screen;                 // the screen's available area
    QRect console;                // the console's frame
    std::vector<QRect> windows;   // other windows already shown (frames)
    std::vector<QRect> keepFree;  // buttons of the console and of those windows
    // The placed window's own buttons, from its frame's top-left corner: the
    // console comes to the front when clicked, so they should not be under it.
    std::vector<QRect> ownButtons;
};

// The frame the window gets: its size (shrunk to the screen when larger) at
// the best place. Beside the console (the side with more room first, then
// below or above) when that covers nothing; otherwise the place that covers
// the fewest buttons (keepFree, and its own under the console or the other
// windows), then the least of the console, then of the other windows.
// A window that may be smaller (smallest valid) is shrunk toward smallest
// when that hides fewer buttons.
QRect placeFrame(QSize frame, const PlacementRoom& room, QSize smallest = {});

// Moves (and if need be shrinks) window by placeFrame beside console, with
// every other visible top-level window and every visible button in them
// taken into account. Does nothing when console is null or not shown.
// smallest (a frame-less size), when valid: how far the window may shrink to
// leave the buttons free.
void placeBeside(QWidget& window, const QWidget* console, QSize smallest = {});

// The window at the size of its contents, beside the active window (the
// console, when a command of it opened the window); without one, the first
// visible dialog.
void placeBesideActiveWindow(QWidget& window);

} // namespace korvane::ui
