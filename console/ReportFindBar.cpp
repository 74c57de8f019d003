#include "ReportFindBar.h"

#include "EnterEscapeFilter.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace korvane::console {

ReportFindBar::ReportFindBar(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(2);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(tr("Find"));
    m_field->setProperty(EnterEscapeFilter::kOwnsEnterEscape, true);
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);
    const auto addButton = [&](const QString& caption, const QString& tip, auto pressed) {
        auto* button = new QToolButton(this);
        button->setText(caption);
        button->setToolTip(tip);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, pressed);
        row->addWidget(button);
    };
    addButton(QStringLiteral("\u2191"), tr("Previous (Shift+F3)"),
              [this] { emit findRequested(text(), true); });
    addButton(QStringLiteral("\u2193"), tr("Next (F3)"),
              [this] { emit findRequested(text(), false); });
    addButton(QStringLiteral("\u00d7"), tr("Close (Escape)"), [this] { close(); });
    connect(m_field, &QLineEdit::textEdited, this, &ReportFindBar::textEdited);
    hide();
}

QString ReportFindBar::text() const {
    return m_field->text();
}

void ReportFindBar::open(const QString& text) {
    if (!text.isEmpty())
        m_field->setText(text);
    show();
    m_field->setFocus();
    m_field->selectAll();
}

void ReportFindBar::close() {
    hide();
    emit closed();
}

bool ReportFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_field || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit findRequested(text(), key->modifiers() & Qt::ShiftModifier);
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        if (key == QKeySequence::FindNext || key == QKeySequence::FindPrevious) {
            emit findRequested(text(), key == QKeySequence::FindPrevious);
            return true;
        }
        return false;
    }
}

} // namespace korvane::console
