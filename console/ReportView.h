#pragma once
// Shows the report: a read-only window onto a ReportLog that lays out only the
// lines on screen. The log keeps the bytes and their line starts; the view
// keeps a scroll position, a selection and a search, so its memory does not
// grow with the report and appending costs the same at any length.

#include "TextFind.h"

#include <QAbstractScrollArea>
#include <QString>

#include <compare>
#include <cstddef>
#include <string>

class QLineEdit;
class QTextLayout;

namespace korvane::console {

class ReportFindBar;
class ReportLog;

class ReportView : public QAbstractScrollArea {
    Q_OBJECT
    // What the view shows, for those who read widgets generically (scripts).
    Q_PROPERTY(QString plainText READ toPlainText)
public:
    explicit ReportView(QWidget* parent = nullptr);
    void follow(const ReportLog& log);

    // What the view shows: the report with "\n" line ends, no "\r".
    QString toPlainText() const;
    QString lineText(size_t line) const;
    size_t lineCount() const;

    QString selectedText() const;
    void selectAll();
    void copy() const;

    // Selects the next (or previous) occurrence of `text`, ignoring case,
    // from the selection on, wrapping at the end; false when there is none.
    bool find(const QString& text, bool backward = false);
    void showFindBar();
    QLineEdit* findField() const;

    size_t firstVisibleLine() const;
    bool isAtEnd() const;
    // The character nearest to a point of the viewport.
    TextPosition positionAt(QPoint point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void appendLines(const std::string& entry);
    void measure();
    void clearView();
    void updateScrollRanges(bool keepAtEnd);
    void layOut(QTextLayout& layout, const QString& text) const;
    void widen(const QString& shown);
    void select(TextPosition anchor, TextPosition cursor);
    void scrollTo(TextPosition position);
    int visibleLineCount() const;
    void placeFindBar();

    const ReportLog* m_log = nullptr;
    TextPosition m_anchor;
    TextPosition m_cursor;
    bool m_selecting = false;
    bool m_rangesPending = false;
    bool m_followEnd = true; // whether the pending lines were appended at the end
    int m_widest = 0;        // pixels, of the lines measured so far
    QString m_highlight;
    ReportFindBar* m_findBar = nullptr;
};

} // namespace korvane::console
