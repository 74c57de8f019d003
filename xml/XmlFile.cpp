#include "XmlFile.h"

#include <tinyxml.h>

#include "RegularFile.h"

namespace korvane::xml {

namespace {

// Finds `end` from `from` on, counting the lines passed; npos when missing.
std::size_t skipTo(const std::string& text, std::size_t from, const char* end, int& line) {
    const std::size_t at = text.find(end, from);
    const std::size_t stop = at == std::string::npos ? text.size() : at;
    for (std::size_t i = from; i < stop; ++i)
        line += text[i] == '\n' ? 1 : 0;
    return at;
}

} // namespace

LoadResult checkShape(const std::string& text) {
    int line = 1;
    std::size_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            continue;
        }
        if (text[i] != '<')
            continue;
        const int tagLine = line;
        std::size_t end = std::string::npos;
        if (text.compare(i, 4, "<!--") == 0) {
            end = skipTo(text, i + 4, "-->", line);
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            end = skipTo(text, i + 9, "]]>", line);
        } else if (text.compare(i, 2, "<?") == 0) {
            end = skipTo(text, i + 2, "?>", line);
        } else if (text.compare(i, 2, "<!") == 0) {
            end = skipTo(text, i + 2, ">", line);
        } else if (text.compare(i, 2, "</") == 0) {
            end = skipTo(text, i + 2, ">", line);
            if (depth > 0)
                --depth;
        } else {
            // A start tag: attributes may hold '>' inside quotes.
            std::size_t attributes = 0;
            char quote = 0;
            std::size_t j = i + 1;
            for (; j < text.size(); ++j) {
                const char c = text[j];
                if (c == '\n')
                    ++line;
                if (quote != 0) {
                    quote = c == quote ? 0 : quote;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    ++attributes;
                } else if (c == '>') {
                    break;
                }
            }
            if (attributes > kMaxXmlAttributes)
                return {LoadStatus::Malformed, tagLine,
                        "more than " + std::to_string(kMaxXmlAttributes) +
                            " attributes on one element"};
            if (j < text.size() && text[j - 1] != '/' && ++depth > kMaxXmlDepth)
                return {LoadStatus::Malformed, tagLine,
                        "elements nested deeper than " + std::to_string(kMaxXmlDepth)};
            end = j < text.size() ? j : std::string::npos;
        }
        if (end == std::string::npos)
            break; // unterminated: the parser says where
        i = end;
    }
    return {};
}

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
        return {LoadStatus::CannotOpen, 0, read.message}; // with the reason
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
    // The parser recurses once per level and is slow on many attributes:
    // refuse shapes no real file has before it sees them.
    if (LoadResult shape = checkShape(text); !shape.ok())
        return shape;
    text.append(4, '\0'); // a multi-byte lead at the end may skip up to three bytes

    document.Clear();
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (document.Error())
        return {LoadStatus::Malformed, document.ErrorRow(), document.ErrorDesc()};
    return {};
}

} // namespace korvane::xml
