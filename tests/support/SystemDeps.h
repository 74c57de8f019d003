#pragma once
// scripts/system-deps as the tests read it: the commands the project starts,
// each with the Debian package that installs it and the test suites that start
// it. Suites that start external commands check them against this list, so a
// command used without being listed fails a test instead of working only on
// machines that happen to have it.

#include <QString>
#include <QStringList>

#include <vector>

namespace korvane::testing {

struct SystemCommand {
    QString name;
    QString package;
    QStringList suites;
    int line = 0;
};

struct SystemDeps {
    QStringList packages;
    std::vector<SystemCommand> commands;
    // Empty when the file was read and every entry is well formed.
    QString error;

    const SystemCommand* command(const QString& name) const;
};

SystemDeps parseSystemDeps(const QByteArray& text);
// The project's list (scripts/system-deps in the source tree).
const SystemDeps& projectSystemDeps();

// Why this suite may not start this command (not listed for it), or empty.
QString unlistedCommand(const SystemDeps& deps, const QString& suite, const QString& name);
// The suite's listed commands that are not on PATH, with their packages
// ("xsetroot (x11-xserver-utils)"), or empty.
QString missingCommands(const SystemDeps& deps, const QString& suite);

} // namespace korvane::testing
