#include "ReportView.h"

#include "ReportFindBar.h"
#include "ReportLog.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

namespace korvane::console {

namespace {

// As a plain text edit places its text.
constexpr int kMargin = 4;

QString shownLine(std::string_view bytes) {
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    text.remove(QLatin1Char('\r'));
    return text;
}

} // namespace

ReportView::ReportView(QWidget* parent) : QAbstractScrollArea(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    horizontalScrollBar()->setSingleStep(20);

    m_findBar = new ReportFindBar(this);
    connect(m_findBar, &ReportFindBar::findRequested, this,
            [this](const QString& text, bool backward) { find(text, backward); });
    connect(m_findBar, &ReportFindBar::textEdited, this, [this](const QString& text) {
        // Typing searches on from where the last match began.
        m_cursor = std::min(m_anchor, m_cursor);
        m_anchor = m_cursor;
        find(text);
    });
    connect(m_findBar, &ReportFindBar::closed, this, [this] {
        m_highlight.clear();
        placeFindBar();
        viewport()->update();
        setFocus();
    });
}

void ReportView::follow(const ReportLog& log) {
    if (m_log)
        disconnect(m_log, nullptr, this, nullptr);
    m_log = &log;
    connect(&log, &ReportLog::appended, this, &ReportView::appendLines);
    connect(&log, &ReportLog::cleared, this, &ReportView::clearView);
    measure();
    updateScrollRanges(true);
}

void ReportView::measure() {
    m_widest = 0;
    for (size_t i = 0; i < lineCount(); ++i)
        widen(lineText(i));
}

size_t ReportView::lineCount() const {
    return m_log ? m_log->lineCount() : 1;
}

QString ReportView::lineText(size_t line) const {
    return m_log && line < m_log->lineCount() ? shownLine(m_log->line(line)) : QString();
}

QString ReportView::toPlainText() const {
    QString text;
    for (size_t i = 0; i < lineCount(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += lineText(i);
    }
    return text;
}

QString ReportView::selectedText() const {
    const auto [from, to] = std::minmax(m_anchor, m_cursor);
    if (from == to)
        return {};
    QString text;
    for (size_t i = from.line; i <= to.line && i < lineCount(); ++i) {
        const QString line = lineText(i);
        const int start = i == from.line ? from.column : 0;
        const int end = i == to.line ? to.column : static_cast<int>(line.size());
        if (i > from.line)
            text += QLatin1Char('\n');
        text += line.mid(start, end - start);
    }
    return text;
}

void ReportView::selectAll() {
    const size_t last = lineCount() - 1;
    select({0, 0}, {last, static_cast<int>(lineText(last).size())});
}

void ReportView::copy() const {
    const QString text = selectedText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

bool ReportView::find(const QString& text, bool backward) {
    m_highlight = text;
    viewport()->update();
    if (!m_log)
        return false;
    const auto [from, to] = std::minmax(m_anchor, m_cursor);
    const auto match = findInLines(text, lineCount(), [this](size_t i) { return lineText(i); },
                                   from, to, backward);
    if (!match)
        return false;
    select(backward ? match->end : match->begin, backward ? match->begin : match->end);
    scrollTo(match->begin);
    return true;
}

void ReportView::showFindBar() {
    const QString selected = selectedText();
    m_findBar->open(selected.contains(QLatin1Char('\n')) ? QString() : selected);
    placeFindBar();
    m_highlight = m_findBar->text();
    viewport()->update();
}

QLineEdit* ReportView::findField() const {
    return m_findBar->field();
}

void ReportView::placeFindBar() {
    const int height = m_findBar->isVisible() ? m_findBar->sizeHint().height() : 0;
    setViewportMargins(0, 0, 0, height);
    const QRect area = viewport()->geometry();
    m_findBar->setGeometry(area.left(), area.bottom() + 1, area.width(), height);
}

size_t ReportView::firstVisibleLine() const {
    return static_cast<size_t>(verticalScrollBar()->value());
}

int ReportView::visibleLineCount() const {
    return std::max(1, (viewport()->height() - kMargin) / fontMetrics().height());
}

bool ReportView::isAtEnd() const {
    return verticalScrollBar()->value() == verticalScrollBar()->maximum();
}

void ReportView::layOut(QTextLayout& layout, const QString& text) const {
    // The default options: tab stops every 80 pixels, as a plain text edit.
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setText(text);
    layout.setFont(font());
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setPosition(QPointF(0, 0));
    layout.endLayout();
}

void ReportView::widen(const QString& shown) {
    if (shown.isEmpty())
        return;
    QTextLayout layout;
    layOut(layout, shown);
    m_widest = std::max(m_widest, static_cast<int>(std::ceil(layout.lineAt(0).naturalTextWidth())));
}

void ReportView::appendLines(const std::string& entry) {
    // The entry completed the line that was last and added one per line feed.
    const size_t count = lineCount();
    const auto added = static_cast<size_t>(std::count(entry.begin(), entry.end(), '\n'));
    for (size_t i = count - 1 - std::min(added, count - 1); i < count; ++i)
        widen(lineText(i));
    // Scroll bars change once per burst of lines: each change posts events,
    // which would pile up while the console appends without returning.
    if (!m_rangesPending) {
        m_rangesPending = true;
        m_followEnd = isAtEnd();
        QTimer::singleShot(0, this, [this] {
            m_rangesPending = false;
            updateScrollRanges(m_followEnd);
        });
    }
}

void ReportView::clearView() {
    m_anchor = m_cursor = {};
    m_widest = 0;
    updateScrollRanges(true);
    viewport()->update();
}

void ReportView::updateScrollRanges(bool keepAtEnd) {
    QScrollBar* vertical = verticalScrollBar();
    const int visible = visibleLineCount();
    const auto lines = static_cast<int>(std::min<size_t>(lineCount(), INT_MAX));
    vertical->setRange(0, std::max(0, lines - visible));
    vertical->setPageStep(visible);
    if (keepAtEnd)
        vertical->setValue(vertical->maximum());
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, m_widest + 2 * kMargin - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    viewport()->update();
}

void ReportView::select(TextPosition anchor, TextPosition cursor) {
    m_anchor = anchor;
    m_cursor = cursor;
    viewport()->update();
}

void ReportView::scrollTo(TextPosition position) {
    QScrollBar* vertical = verticalScrollBar();
    const auto line = static_cast<int>(position.line);
    if (line < vertical->value())
        vertical->setValue(line);
    else if (line >= vertical->value() + visibleLineCount())
        vertical->setValue(line - visibleLineCount() + 1);
    QTextLayout layout;
    layOut(layout, lineText(position.line));
    const int x = static_cast<int>(layout.lineAt(0).cursorToX(position.column));
    QScrollBar* horizontal = horizontalScrollBar();
    const int width = viewport()->width() - 2 * kMargin;
    if (x < horizontal->value() || x > horizontal->value() + width)
        horizontal->setValue(x - width / 2);
}

TextPosition ReportView::positionAt(QPoint point) const {
    const int row = (point.y() - kMargin) / fontMetrics().height();
    const qint64 line = static_cast<qint64>(firstVisibleLine()) + (point.y() < kMargin ? -1 : row);
    if (line < 0)
        return {0, 0};
    if (static_cast<size_t>(line) >= lineCount()) {
        const size_t last = lineCount() - 1;
        return {last, static_cast<int>(lineText(last).size())};
    }
    QTextLayout layout;
    layOut(layout, lineText(static_cast<size_t>(line)));
    const qreal x = point.x() - kMargin + horizontalScrollBar()->value();
    return {static_cast<size_t>(line), layout.lineAt(0).xToCursor(x)};
}

void ReportView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPalette& colours = palette();
    const auto [from, to] = std::minmax(m_anchor, m_cursor);
    const int height = fontMetrics().height();
    const int x = kMargin - horizontalScrollBar()->value();
    const int space = fontMetrics().horizontalAdvance(QLatin1Char(' '));
    QTextCharFormat found;
    found.setBackground(QColor(255, 230, 110));
    QTextCharFormat selected;
    selected.setBackground(colours.brush(QPalette::Highlight));
    selected.setForeground(colours.brush(QPalette::HighlightedText));

    int y = kMargin;
    for (size_t i = firstVisibleLine(); i < lineCount() && y < viewport()->height();
         ++i, y += height) {
        const QString text = lineText(i);
        QTextLayout layout;
        layOut(layout, text);
        QList<QTextLayout::FormatRange> formats;
        if (!m_highlight.isEmpty()) {
            for (qsizetype at = text.indexOf(m_highlight, 0, Qt::CaseInsensitive); at >= 0;
                 at = text.indexOf(m_highlight, at + m_highlight.size(), Qt::CaseInsensitive))
                formats.append({static_cast<int>(at), static_cast<int>(m_highlight.size()), found});
        }
        if (from != to && i >= from.line && i <= to.line) {
            const int start = i == from.line ? from.column : 0;
            const int end = i == to.line ? to.column : static_cast<int>(text.size());
            formats.append({start, end - start, selected});
            if (i < to.line) {
                // The line end is part of the selection.
                const int after = x + static_cast<int>(layout.lineAt(0).naturalTextWidth());
                painter.fillRect(after, y, space, height, colours.brush(QPalette::Highlight));
            }
        }
        layout.draw(&painter, QPointF(x, y), formats);
    }
}

void ReportView::resizeEvent(QResizeEvent* event) {
    // A view that was following the end keeps following it at its new size;
    // one the tester scrolled keeps its first line (lines never wrap).
    const bool atEnd = isAtEnd();
    QAbstractScrollArea::resizeEvent(event);
    placeFindBar();
    updateScrollRanges(atEnd);
}

void ReportView::keyPressEvent(QKeyEvent* event) {
    QScrollBar* vertical = verticalScrollBar();
    if (event == QKeySequence::Copy)
        copy();
    else if (event == QKeySequence::SelectAll)
        selectAll();
    else if (event == QKeySequence::Find)
        showFindBar();
    else if (event == QKeySequence::FindNext)
        find(m_findBar->text());
    else if (event == QKeySequence::FindPrevious)
        find(m_findBar->text(), true);
    else if (event == QKeySequence::MoveToStartOfDocument)
        vertical->triggerAction(QAbstractSlider::SliderToMinimum);
    else if (event == QKeySequence::MoveToEndOfDocument)
        vertical->triggerAction(QAbstractSlider::SliderToMaximum);
    else if (event == QKeySequence::MoveToStartOfLine)
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    else if (event == QKeySequence::MoveToEndOfLine)
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    else
        QAbstractScrollArea::keyPressEvent(event);
}

void ReportView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const TextPosition at = positionAt(event->position().toPoint());
    select(event->modifiers() & Qt::ShiftModifier ? m_anchor : at, at);
    m_selecting = true;
}

void ReportView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_selecting)
        return QAbstractScrollArea::mouseMoveEvent(event);
    const QPoint point = event->position().toPoint();
    // Dragging past an edge scrolls that way.
    if (point.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (point.y() > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    select(m_anchor, positionAt(point));
}

void ReportView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_selecting)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    m_selecting = false;
    QClipboard* clipboard = QApplication::clipboard();
    if (clipboard->supportsSelection() && m_anchor != m_cursor)
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void ReportView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click selects the word under the mouse, as in a text edit.
    const TextPosition at = positionAt(event->position().toPoint());
    const QString text = lineText(at.line);
    const auto isWord = [&](int i) {
        return i >= 0 && i < text.size() && text[i].isLetterOrNumber();
    };
    int start = at.column;
    int end = at.column;
    while (isWord(start - 1))
        --start;
    while (isWord(end))
        ++end;
    select({at.line, start}, {at.line, end});
}

void ReportView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        measure();
        updateScrollRanges(isAtEnd());
    }
}

} // namespace korvane::console
