/*
 * Records the start offset of every line of a text, ascending from 0, so a line is found by number
 * directly or by offset through binary search.
 */
#include "LineIndex.h"

#include <algorithm>

namespace korvane::console {

void LineIndex::clear() {
    m_starts.clear();
    m_starts.shrink_to_fit();
    m_starts.push_back(0);
}

void LineIndex::extend(std::string_view text, size_t from) {
    for (size_t at = text.find('\n', from); at != std::string_view::npos;
         at = text.find('\n', at + 1))
        m_starts.push_back(at + 1);
}

std::string_view LineIndex::line(std::string_view text, size_t line) const {
    const size_t start = m_starts[line];
    // A line ends one byte before the next start, at its line feed; the last line runs to the end
    // of the text.
    const size_t end = line + 1 < m_starts.size() ? m_starts[line + 1] - 1 : text.size();
    return text.substr(start, end - start);
}

size_t LineIndex::lineOf(size_t offset) const {
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
    return static_cast<size_t>(after - m_starts.begin()) - 1;
}

} // namespace korvane::console
