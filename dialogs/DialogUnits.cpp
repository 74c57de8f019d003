/*
 * Converts dialog units to pixels from a font's average letter width and line height, rounding
 * each conversion to the nearest pixel.
 */
#include "DialogUnits.h"

#include <QFontMetrics>

#include <algorithm>

namespace korvane::ui {

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width over the Latin letters, rounded, as the platform takes it.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The advance of all 52 letters divided by 26 is twice the average width, and adding 1 before
    // halving rounds it: 364 pixels give (14 + 1) / 2 = 7.
    m_baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    m_baseX = std::max(1, m_baseX);
    m_baseY = std::max(1, metrics.height());
}

int DialogUnits::x(int du) const { return (du * m_baseX + 2) / 4; }
int DialogUnits::y(int du) const { return (du * m_baseY + 4) / 8; }

QRect DialogUnits::rect(int left, int top, int width, int height) const {
    return QRect(x(left), y(top), x(width), y(height));
}

QSize DialogUnits::size(int width, int height) const { return QSize(x(width), y(height)); }

} // namespace korvane::ui
