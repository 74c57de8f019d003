#include "WindowPlacement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace korvane::ui {

void placeBesideActiveWindow(QWidget& window) {
    const QWidget* console = QApplication::activeWindow();
    if (console == nullptr || console == &window || console->screen() == nullptr)
        return;
    window.adjustSize();
    const QRect screen = console->screen()->availableGeometry();
    const QRect beside = console->frameGeometry();
    const int gap = 8;
    const int roomRight = screen.right() - beside.right();
    const int roomLeft = beside.left() - screen.left();
    int x = roomRight >= roomLeft ? beside.right() + gap : beside.left() - gap - window.width();
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() - window.width()));
    const int y = std::clamp(beside.top(), screen.top(),
                             std::max(screen.top(), screen.bottom() - window.height()));
    window.move(x, y);
}

} // namespace korvane::ui
