#include "XmlFile.h"

#include <tinyxml.h>

#include "RegularFile.h"

namespace korvane::xml {

LoadResult loadXmlFile(const std::string& path, TiXmlDocument& document, std::size_t maxBytes) {
    files::ReadResult read = files::readRegularFile(path, maxBytes);
    switch (read.status) {
    case files::ReadStatus::Ok:
        break;
    case files::ReadStatus::NotAFile:
        return {LoadStatus::NotAFile, 0, "not a file"};
    case files::ReadStatus::TooLarge:
        return {LoadStatus::TooLarge, 0, "the file is too large"};
    case files::ReadStatus::Missing:
    case files::ReadStatus::CannotOpen:
        return {LoadStatus::CannotOpen, 0, "cannot open the file"};
    }
    const std::string& raw = read.bytes;

    // Line ends become "\n", as the parser's own file loading makes them.
    std::string text;
    text.reserve(raw.size() + 4);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            text.push_back('\n');
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
        } else {
            text.push_back(raw[i]);
        }
    }
    text.append(4, '\0'); // a multi-byte lead at the end may skip up to three bytes

    document.Clear();
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (document.Error())
        return {LoadStatus::Malformed, document.ErrorRow(), document.ErrorDesc()};
    return {};
}

} // namespace korvane::xml
