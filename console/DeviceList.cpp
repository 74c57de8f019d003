#include "DeviceList.h"

#include <QByteArray>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtGlobal>
#include <tinyxml.h>

#include "XmlFile.h"

namespace korvane::console {

namespace {

// Cuts to at most max bytes without splitting a UTF-8 sequence.
void cutAtCharacter(std::string& text, size_t max) {
    if (text.size() <= max)
        return;
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

std::string attribute(const TiXmlElement& element, const char* name) {
    const char* value = element.Attribute(name);
    return value ? std::string(value) : std::string();
}

} // namespace

int readDeviceEntries(const std::string& fileName, std::vector<std::string>& entries,
                      std::string* problem) {
    entries.clear();
    if (problem)
        problem->clear();
    TiXmlDocument document;
    if (const xml::LoadResult loaded = xml::loadXmlFile(fileName, document); !loaded.ok()) {
        // A missing file is the console's own message; anything else says where.
        if (loaded.status != xml::LoadStatus::CannotOpen) {
            const std::string where =
                fileName + ":" + std::to_string(loaded.row) + ": " + loaded.message;
            qWarning("%s", where.c_str());
            if (problem)
                *problem = where;
        }
        return -1;
    }
    const TiXmlElement* root = document.FirstChildElement();
    if (!root) {
        if (problem)
            *problem = fileName + ": no root element";
        return -1;
    }
    int count = 0;
    for (const TiXmlElement* element = root->FirstChildElement("Device"); element;
         element = element->NextSiblingElement()) {
        std::string entry = attribute(*element, "name") + " - " + attribute(*element, "desc");
        cutAtCharacter(entry, kMaxEntryBytes);
        entries.push_back(std::move(entry));
        ++count;
    }
    return count;
}

int fillDeviceList(const std::string& fileName, QComboBox& list, std::string* problem) {
    std::vector<std::string> entries;
    const int count = readDeviceEntries(fileName, entries, problem);
    // The exact bytes ride along, so the device name survives any text the
    // list cannot show.
    // Appended from the last entry back: inserting each at the top costs a
    // move of every entry before it.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        list.addItem(QString::fromStdString(*entry), QByteArray::fromStdString(*entry));
    list.setCurrentIndex(-1);
    return count;
}

QString deviceListAdvice(int count, const std::string& problem, const QString& folder,
                         const QString& sample) {
    QString why;
    if (count == 0)
        why = QStringLiteral("Names.xml has no <Device> element, so there is nothing to list.");
    else if (!problem.empty())
        why = QString::fromStdString(problem);
    else
        why = QStringLiteral("There is no readable Names.xml in the folder TestKorvane was "
                             "started in, the only folder it looks in:\n%1")
                  .arg(folder);
    const QString todo =
        sample.isEmpty()
            ? QStringLiteral("Start TestKorvane in a folder that holds a device list, or write "
                             "one: a root element with <Device name=\"...\" desc=\"...\"/> "
                             "children.")
            : QStringLiteral("To list the simulated readers, copy the sample device list "
                             "there and start TestKorvane again:\n%1")
                  .arg(sample);
    return why + QStringLiteral("\n\n") + todo;
}

QString installedSampleDeviceList() {
    // Installed as <prefix>/share/testkorvane/Names.xml beside <prefix>/bin.
    const QString installed = QDir(QCoreApplication::applicationDirPath())
                                  .absoluteFilePath(QStringLiteral("../share/testkorvane/Names.xml"));
    if (QFileInfo(installed).isFile())
        return QDir::cleanPath(installed);
#ifdef KORVANE_SAMPLE_DATA_DIR
    // A program run from its build folder: the sample in the sources.
    const QString source = QStringLiteral(KORVANE_SAMPLE_DATA_DIR "/Names.xml");
    if (QFileInfo(source).isFile())
        return source;
#endif
    return {};
}

std::string deviceNameFromEntry(const std::string& entry) {
    const auto space = entry.find(' ');
    std::string name = space == std::string::npos ? std::string() : entry.substr(0, space);
    return name.empty() ? std::string("Invalid Name") : name;
}

} // namespace korvane::console
