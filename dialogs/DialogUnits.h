#pragma once
// Dialog units, as dialog templates give positions and sizes: a horizontal
// unit is a quarter of the font's average character width, a vertical unit an
// eighth of its height.

#include <QFont>
#include <QRect>

namespace korvane::ui {

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    int x(int du) const;
    int y(int du) const;
    QRect rect(int left, int top, int width, int height) const;
    QSize size(int width, int height) const;

private:
    int m_baseX;
    int m_baseY;
};

} // namespace korvane::ui
