#include "AppIcon.h"

#include <QPainter>
#include <QPixmap>

namespace korvane::console {

QIcon applicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // A card with its magnetic stripe.
        const QRectF card(size * 0.06, size * 0.2, size * 0.88, size * 0.6);
        painter.setPen(QPen(QColor(40, 60, 110), size / 16.0 + 0.5));
        painter.setBrush(QColor(225, 232, 245));
        painter.drawRoundedRect(card, size * 0.08, size * 0.08);
        painter.fillRect(QRectF(card.left(), card.top() + card.height() * 0.2, card.width(),
                                card.height() * 0.25),
                         QColor(30, 30, 30));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace korvane::console
