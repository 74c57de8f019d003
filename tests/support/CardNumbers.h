#pragma once
// What a saved file must not hold unless the tester kept full card data: an
// account number (a run of 13 to 19 digits) with its middle digits showing.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace korvane::testing {

// Every 13-19 digit run whose digits between the first six and the last four
// are not all the mask digit.
inline QStringList unmaskedAccountNumbers(const QString& text) {
    static const QRegularExpression run(QStringLiteral("(?<![0-9])[0-9]{13,19}(?![0-9])"));
    QStringList found;
    for (auto it = run.globalMatch(text); it.hasNext();) {
        const QString number = it.next().captured();
        const QString middle = number.mid(6, number.size() - 10);
        if (middle.count(QLatin1Char('0')) != middle.size())
            found << number;
    }
    return found;
}

} // namespace korvane::testing
