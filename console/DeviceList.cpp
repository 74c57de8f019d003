#include "DeviceList.h"

#include <QByteArray>
#include <QComboBox>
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

int readDeviceEntries(const std::string& fileName, std::vector<std::string>& entries) {
    entries.clear();
    TiXmlDocument document;
    if (const xml::LoadResult loaded = xml::loadXmlFile(fileName, document); !loaded.ok()) {
        // A missing file is the console's own message; anything else says where.
        if (loaded.status != xml::LoadStatus::CannotOpen)
            qWarning("%s:%d: %s", fileName.c_str(), loaded.row, loaded.message.c_str());
        return -1;
    }
    const TiXmlElement* root = document.FirstChildElement();
    if (!root)
        return -1;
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

int fillDeviceList(const std::string& fileName, QComboBox& list) {
    std::vector<std::string> entries;
    const int count = readDeviceEntries(fileName, entries);
    // The exact bytes ride along, so the device name survives any text the
    // list cannot show.
    // Appended from the last entry back: inserting each at the top costs a
    // move of every entry before it.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        list.addItem(QString::fromStdString(*entry), QByteArray::fromStdString(*entry));
    list.setCurrentIndex(-1);
    return count;
}

std::string deviceNameFromEntry(const std::string& entry) {
    const auto space = entry.find(' ');
    std::string name = space == std::string::npos ? std::string() : entry.substr(0, space);
    return name.empty() ? std::string("Invalid Name") : name;
}

} // namespace korvane::console
