#include "AnchoredLayout.h"

#include <QWidget>

#include <algorithm>

namespace korvane::console {

void AnchoredLayout::add(QWidget* widget, unsigned follow) {
    m_items.push_back({widget, widget->geometry(), follow});
}

QRect AnchoredLayout::placed(QRect atDefault, unsigned follow, QSize growth) {
    QRect r = atDefault;
    if (follow & MoveRight)
        r.translate(growth.width(), 0);
    else if (follow & GrowRight)
        r.setWidth(r.width() + growth.width());
    if (follow & MoveDown)
        r.translate(0, growth.height());
    else if (follow & GrowDown)
        r.setHeight(r.height() + growth.height());
    return r;
}

void AnchoredLayout::apply(QSize windowSize) const {
    const QSize growth(std::max(0, windowSize.width() - m_defaultSize.width()),
                       std::max(0, windowSize.height() - m_defaultSize.height()));
    for (const Item& item : m_items)
        item.widget->setGeometry(placed(item.atDefault, item.follow, growth));
}

} // namespace korvane::console
