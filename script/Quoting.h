#pragma once
// How a script run shows text in its messages: in double quotes, with the
// escapes a script itself uses, so a reported value can be pasted back.

#include <QString>

namespace korvane::script {

inline QString quoted(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        default:
            out += c;
        }
    }
    return out + '"';
}

} // namespace korvane::script
