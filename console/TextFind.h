#pragma once
// The report's find as a function over lines, so it is tested without a view:
// where a text next occurs, ignoring case, from the end of the selection
// forward or from its start backward, every line once and round to the
// selection's own line again.

#include <QString>

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>

namespace korvane::console {

// A place in the shown text: a line and a column in its characters.
struct TextPosition {
    size_t line = 0;
    int column = 0;
    friend bool operator==(const TextPosition&, const TextPosition&) = default;
    friend auto operator<=>(const TextPosition&, const TextPosition&) = default;
};

struct TextMatch {
    TextPosition begin, end;
};

// lineCount lines, each given by line(i); the selection runs from `from` to
// `to` (equal when nothing is selected). Nothing for an empty text, one with
// a line feed (lines hold none), or a text found nowhere.
std::optional<TextMatch> findInLines(const QString& text, size_t lineCount,
                                     const std::function<QString(size_t)>& line,
                                     TextPosition from, TextPosition to, bool backward);

} // namespace korvane::console
