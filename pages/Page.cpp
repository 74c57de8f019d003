#include "Page.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace korvane::pages {

Page::Page(PageHost& host, QWidget* parent) : QWidget(parent), m_host(host) {}

void Page::showText(QLineEdit* field, const std::string& text) {
    field->setText(QString::fromStdString(text));
    // Show the start of a long text, as a fresh field does.
    field->setCursorPosition(0);
}

void Page::showDecimal(QLineEdit* field, int32_t value) {
    field->setText(QString::number(value));
}

void Page::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace korvane::pages
