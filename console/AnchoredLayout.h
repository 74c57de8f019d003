#pragma once
// Lets a window laid out in dialog units grow: at the default size every
// widget stays exactly where the layout put it; beyond it, the chosen edges of
// each widget follow the window's right or bottom edge.

#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

namespace korvane::console {

class AnchoredLayout {
public:
    // Which edges of a widget move with the window's growth.
    enum Follow : unsigned {
        Fixed = 0,
        GrowRight = 1u << 0, // right edge follows the window's right edge
        GrowDown = 1u << 1,  // bottom edge follows the window's bottom edge
        MoveRight = 1u << 2, // the whole widget moves with the right edge
        MoveDown = 1u << 3,  // the whole widget moves with the bottom edge
    };

    explicit AnchoredLayout(QSize defaultSize) : m_defaultSize(defaultSize) {}

    // The widget's present geometry is its place at the default size.
    void add(QWidget* widget, unsigned follow);

    // Places every widget for a window of this size; smaller than the default
    // counts as the default.
    void apply(QSize windowSize) const;

    // A widget's place for a window of this size.
    static QRect placed(QRect atDefault, unsigned follow, QSize growth);

private:
    struct Item {
        QWidget* widget;
        QRect atDefault;
        unsigned follow;
    };
    QSize m_defaultSize;
    std::vector<Item> m_items;
};

} // namespace korvane::console
