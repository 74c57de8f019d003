#include "XmlFile.h"

#include <tinyxml.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace korvane::xml {

LoadResult loadXmlFile(const std::string& path, TiXmlDocument& document, std::size_t maxBytes) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {LoadStatus::CannotOpen, 0, "cannot open the file"};
    if (!S_ISREG(info.st_mode))
        return {LoadStatus::NotAFile, 0, "not a file"};
    if (static_cast<unsigned long long>(info.st_size) > maxBytes)
        return {LoadStatus::TooLarge, 0, "the file is too large"};

    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {LoadStatus::CannotOpen, 0, "cannot open the file"};
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (raw.size() > maxBytes)
        return {LoadStatus::TooLarge, 0, "the file is too large"};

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
