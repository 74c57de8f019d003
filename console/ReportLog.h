#pragma once
// The test report: the one store of its exact text, entries ending in "\r\n",
// and the index of its lines. Views listen to appended() and cleared() and
// read the lines they show from here; the text is never rebuilt, so an entry
// costs the same however long the report already is.

#include "LineIndex.h"

#include <QObject>
#include <QString>
#include <QTime>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korvane::console {

// One entry: "%H:%M:%S", tab, name, ":\t", text, "\r\n".
std::string formatEntry(const QTime& time, const std::string& name, const std::string& text);

class ReportLog : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QTime()>;

    explicit ReportLog(QObject* parent = nullptr);

    // The local wall clock unless a test sets another.
    void setClock(Clock clock);

    void reportLine(const std::string& name, const std::string& text);
    void resultLine(const std::string& name, int32_t resultCode, int32_t extendedCode);
    void clear();

    const std::string& text() const { return m_text; }

    // Lines split at "\n"; a line keeps any "\r" it has.
    size_t lineCount() const { return m_lines.lineCount(); }
    std::string_view line(size_t index) const { return m_lines.line(m_text, index); }
    const LineIndex& lines() const { return m_lines; }

    // Writes the text byte for byte. The file is replaced only once the whole
    // text is on disk: a failure leaves an existing file as it was. A target
    // that is not a regular file (a FIFO, a device) is refused. Returns an
    // empty string on success, otherwise why it failed.
    QString save(const QString& path) const;

signals:
    void appended(const std::string& entry);
    void cleared();

private:
    Clock m_clock;
    std::string m_text;
    LineIndex m_lines;
};

} // namespace korvane::console
