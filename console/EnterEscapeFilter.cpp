/*
 * An application-wide event filter that consumes Enter, Return and Escape key presses aimed at
 * widgets of one window, before those widgets see them.
 */
#include "EnterEscapeFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace korvane::console {

EnterEscapeFilter::EnterEscapeFilter(QWidget& window) : QObject(&window), m_window(window) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool EnterEscapeFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    // window() is the widget's top-level window, so keys typed in a dialog opened from it pass
    // through untouched.
    if (!widget || widget->window() != &m_window || widget->property(kOwnsEnterEscape).toBool())
        return false;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

} // namespace korvane::console
