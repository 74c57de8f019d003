#include "ReportView.h"

#include "ReportLog.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>

namespace korvane::console {

ReportView::ReportView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false); // an undo stack would grow with the report
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void ReportView::follow(const ReportLog& log) {
    setPlainText(QString::fromStdString(log.text()).remove(QLatin1Char('\r')));
    connect(&log, &ReportLog::appended, this, &ReportView::appendEntry);
    connect(&log, &ReportLog::cleared, this, &QPlainTextEdit::clear);
}

void ReportView::appendEntry(const std::string& entry) {
    // The edit keeps line feeds only; the log keeps the exact text.
    QString shown = QString::fromStdString(entry);
    shown.remove(QLatin1Char('\r'));
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(shown);
    if (!m_scrollPending) {
        m_scrollPending = true;
        QTimer::singleShot(0, this, &ReportView::scrollToEnd);
    }
}

void ReportView::scrollToEnd() {
    m_scrollPending = false;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

} // namespace korvane::console

namespace korvane::console {

void ReportView::resizeEvent(QResizeEvent* event) {
    // A view that was following the end keeps following it at its new size;
    // one the tester scrolled keeps its first line (lines never wrap).
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QPlainTextEdit::resizeEvent(event);
    if (atEnd)
        bar->setValue(bar->maximum());
}

} // namespace korvane::console
