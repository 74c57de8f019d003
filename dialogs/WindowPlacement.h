#pragma once
// Where a reader's window appears: beside the console, on the side with more
// room, so that neither covers the other and the console keeps the keyboard.

class QWidget;

namespace korvane::ui {

// Moves window beside the active window (the console); does nothing when
// there is none.
void placeBesideActiveWindow(QWidget& window);

} // namespace korvane::ui
