#include "SystemDeps.h"

#include <QFile>
#include <QStandardPaths>

namespace korvane::testing {

const SystemCommand* SystemDeps::command(const QString& name) const {
    for (const SystemCommand& c : commands) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

SystemDeps parseSystemDeps(const QByteArray& text) {
    SystemDeps deps;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const int number = static_cast<int>(i) + 1;
        auto fail = [&](const QString& why) {
            if (deps.error.isEmpty())
                deps.error = QStringLiteral("line %1: %2").arg(number).arg(why);
        };
        if (words[0] == QLatin1String("package") && words.size() == 2) {
            deps.packages << words[1];
        } else if (words[0] == QLatin1String("command") && words.size() >= 3) {
            if (deps.command(words[1]))
                fail(QStringLiteral("%1 is listed twice").arg(words[1]));
            deps.commands.push_back({words[1], words[2], words.mid(3), number});
            if (!deps.packages.contains(words[2]))
                deps.packages << words[2];
        } else {
            fail(QStringLiteral("expected 'package PACKAGE' or 'command NAME PACKAGE [SUITE...]'"));
        }
    }
    return deps;
}

const SystemDeps& projectSystemDeps() {
    static const SystemDeps deps = [] {
        QFile file(QStringLiteral(KORVANE_SYSTEM_DEPS));
        if (!file.open(QIODevice::ReadOnly)) {
            SystemDeps missing;
            missing.error = QStringLiteral("cannot read %1").arg(file.fileName());
            return missing;
        }
        SystemDeps read = parseSystemDeps(file.readAll());
        if (!read.error.isEmpty())
            read.error = file.fileName() + QStringLiteral(": ") + read.error;
        return read;
    }();
    return deps;
}

QString unlistedCommand(const SystemDeps& deps, const QString& suite, const QString& name) {
    const SystemCommand* listed = deps.command(name);
    if (listed && listed->suites.contains(suite))
        return {};
    return QStringLiteral("the %1 tests start '%2', which scripts/system-deps does not list "
                          "for them: add 'command %2 PACKAGE %1' there")
        .arg(suite, name);
}

QString missingCommands(const SystemDeps& deps, const QString& suite) {
    QStringList missing;
    for (const SystemCommand& c : deps.commands) {
        if (c.suites.contains(suite) && QStandardPaths::findExecutable(c.name).isEmpty())
            missing << QStringLiteral("%1 (%2)").arg(c.name, c.package);
    }
    return missing.join(QStringLiteral(", "));
}

} // namespace korvane::testing
