#include "TextFind.h"

namespace korvane::console {

std::optional<TextMatch> findInLines(const QString& text, size_t count,
                                     const std::function<QString(size_t)>& lineText,
                                     TextPosition from, TextPosition to, bool backward) {
    if (text.isEmpty() || text.contains(QLatin1Char('\n')) || count == 0)
        return std::nullopt;
    // Every line once, starting and ending with the selection's line.
    for (size_t step = 0; step <= count; ++step) {
        const size_t i =
            backward ? (from.line + count - step % count) % count : (to.line + step) % count;
        const QString line = lineText(i);
        qsizetype at = -1;
        if (backward) {
            // lastIndexOf counts a negative start from the end.
            const qsizetype last = (step == 0 ? from.column : line.size()) - text.size();
            if (last >= 0)
                at = line.lastIndexOf(text, last, Qt::CaseInsensitive);
            if (step == count && at < from.column)
                at = -1;
        } else {
            const int start = step == 0 ? to.column : 0;
            at = line.indexOf(text, start, Qt::CaseInsensitive);
            if (step == count && at >= to.column)
                at = -1;
        }
        if (at >= 0)
            return TextMatch{{i, static_cast<int>(at)}, {i, static_cast<int>(at + text.size())}};
    }
    return std::nullopt;
}

} // namespace korvane::console
