#include "ReportLog.h"

#include "AtomicFile.h"
#include "ReportNames.h"

#include <QFile>

namespace korvane::console {

std::string resultText(int32_t resultCode, int32_t extendedCode) {
    if (resultCode == opos_codes::OPOS_SUCCESS)
        return "Succeeded!";
    std::string text = "Failed!";
    if (resultCode == opos_codes::OPOS_E_EXTENDED) {
        text += "\r\n\t\t ErrorCodeExtended = " + std::to_string(extendedCode);
    } else if (auto name = resultCodeName(resultCode)) {
        text += "\r\n\t\t ErrorCode = ";
        text += *name;
    }
    return text;
}

std::string formatEntry(const QTime& time, const std::string& name, const std::string& text) {
    std::string entry = time.toString(QStringLiteral("HH:mm:ss")).toStdString();
    entry.reserve(entry.size() + name.size() + text.size() + 5);
    entry += '\t';
    entry += name;
    entry += ":\t";
    entry += text;
    entry += "\r\n";
    return entry;
}

ReportLog::ReportLog(QObject* parent)
    : QObject(parent), m_clock([] { return QTime::currentTime(); }) {}

void ReportLog::setClock(Clock clock) {
    m_clock = std::move(clock);
}

void ReportLog::reportLine(const std::string& name, const std::string& text) {
    const std::string entry = formatEntry(m_clock(), name, text);
    const size_t from = m_text.size();
    m_text += entry;
    m_lines.extend(m_text, from);
    emit appended(entry);
}

void ReportLog::resultLine(const std::string& name, int32_t resultCode, int32_t extendedCode) {
    reportLine(name, resultText(resultCode, extendedCode));
}

void ReportLog::clear() {
    m_text.clear();
    m_text.shrink_to_fit();
    m_lines.clear();
    emit cleared();
}

QString ReportLog::save(const QString& path) const {
    return QString::fromLocal8Bit(
        files::writeFileAtomically(QFile::encodeName(path).toStdString(), m_text));
}

} // namespace korvane::console
