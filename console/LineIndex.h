#pragma once
// Where each line of a growing text starts, so a view can reach any line
// without scanning the text. A deque grows without moving what it holds:
// adding a line costs the same at any length and never doubles the memory.

#include <cstddef>
#include <deque>
#include <string_view>

namespace korvane::console {

class LineIndex {
public:
    LineIndex() { clear(); }

    // Back to one empty line, the shape of an empty text.
    void clear();

    // Indexes the bytes of `text` from `from` on; `text` is the whole text,
    // of which everything before `from` was indexed already.
    void extend(std::string_view text, size_t from);

    // A text of n line feeds has n + 1 lines; the last may be empty.
    size_t lineCount() const { return m_starts.size(); }
    size_t lineStart(size_t line) const { return m_starts[line]; }

    // Line `line` of `text` without its line feed.
    std::string_view line(std::string_view text, size_t line) const;

    // The line holding the byte at `offset`.
    size_t lineOf(size_t offset) const;

private:
    std::deque<size_t> m_starts;
};

} // namespace korvane::console
