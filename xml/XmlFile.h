#pragma once
// Loads an XML file into a TinyXML document safely: only a regular file, up to
// a size limit, of a sane shape (nesting depth, attributes per element), read
// by us and handed to the parser with zero bytes after the text. The parser,
// given a file that ends inside a UTF-8 sequence, would step over the end of
// its own buffer; the padding keeps it inside ours.

#include <cstddef>
#include <string>

class TiXmlDocument;

namespace korvane::xml {

enum class LoadStatus { Ok, CannotOpen, NotAFile, TooLarge, Malformed };

struct LoadResult {
    LoadStatus status = LoadStatus::Ok;
    int row = 0;         // line of a parse error, else 0
    std::string message; // e.g. "not a file"; the parser's text for Malformed
    bool ok() const { return status == LoadStatus::Ok; }
};

inline constexpr std::size_t kMaxXmlFileBytes = 16 * 1024 * 1024;
// No real file comes near these; the parser's recursion and attribute lookup do
// not scale past them.
inline constexpr std::size_t kMaxXmlDepth = 64;
inline constexpr std::size_t kMaxXmlAttributes = 256;

// Checks nesting depth and attributes per element without parsing; Malformed
// with the line of the offending element, else Ok.
LoadResult checkShape(const std::string& text);

LoadResult loadXmlFile(const std::string& path, TiXmlDocument& document,
                       std::size_t maxBytes = kMaxXmlFileBytes);

} // namespace korvane::xml
