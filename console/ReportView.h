#pragma once
// Shows the report: a read-only edit that follows a ReportLog by appending
// each new entry at the end, never by resetting the whole text.

#include <QPlainTextEdit>

#include <string>

namespace korvane::console {

class ReportLog;

class ReportView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ReportView(QWidget* parent = nullptr);
    void follow(const ReportLog& log);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void appendEntry(const std::string& entry);
    void scrollToEnd();

    // A data event writes several lines at once; scrolling (and so redrawing)
    // once when control returns to the event loop keeps each line cheap.
    bool m_scrollPending = false;
};

} // namespace korvane::console
