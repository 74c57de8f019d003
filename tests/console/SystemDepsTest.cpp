// scripts/system-deps is the one list of what the project needs from the
// system: install-deps installs from it and the suites that start external
// commands check against it. A wrong package name there would pass on every
// machine that already has the package, so each listed command's package is
// checked against the one dpkg says owns it, wherever the command exists.

#include "SystemDeps.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace korvane::testing {
namespace {

const QString kSuite = QStringLiteral("console");

// The packages dpkg says own this path ("pkgconf:amd64, x: /usr/bin/y"), or none.
QStringList owners(const QString& path) {
    EXPECT_EQ(
        unlistedCommand(projectSystemDeps(), kSuite, QStringLiteral("dpkg-query")).toStdString(),
        "");
    QProcess dpkg;
    dpkg.start(QStringLiteral("dpkg-query"), {QStringLiteral("-S"), path});
    if (!dpkg.waitForFinished(10000) || dpkg.exitCode() != 0)
        return {};
    QStringList found;
    for (const QString& line : QString::fromUtf8(dpkg.readAllStandardOutput()).split('\n')) {
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        if (colon < 0 || line.startsWith(QStringLiteral("diversion")))
            continue;
        for (QString owner : line.left(colon).split(QStringLiteral(", "))) {
            owner = owner.section(QLatin1Char(':'), 0, 0).trimmed(); // no ":amd64"
            found << owner;
        }
    }
    return found;
}

// Where Debian installs commands first, then the rest of PATH: a copy under
// /usr/local or a language's own installer is not what install-deps gives.
QStringList candidatePaths(const QString& name) {
    QStringList dirs = {QStringLiteral("/usr/bin"), QStringLiteral("/bin"),
                        QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
    dirs += qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QStringList paths;
    for (const QString& dir : dirs) {
        const QFileInfo file(QDir(dir).filePath(name));
        if (file.exists() && file.isExecutable() && !paths.contains(file.filePath()))
            paths << file.filePath();
    }
    return paths;
}

TEST(SystemDeps, TheProjectListIsWellFormed) {
    const SystemDeps& deps = projectSystemDeps();
    ASSERT_EQ(deps.error.toStdString(), "");
    EXPECT_FALSE(deps.commands.empty());
}

// Empty when dpkg names the listed package as an owner of the command (or
// the command is not installed from any package here); otherwise what dpkg said.
QString ownerMismatch(const SystemCommand& command) {
    QStringList seen;
    for (const QString& path : candidatePaths(command.name)) {
        // An alternative or a compatibility link is owned by nobody, or by a
        // metapackage: ask for the link and for the file it leads to.
        for (const QString& asked : {path, QFileInfo(path).canonicalFilePath()}) {
            const QStringList found = owners(asked);
            if (found.contains(command.package))
                return {};
            const QString said =
                QStringLiteral("%1 comes from %2").arg(asked, found.join(QStringLiteral(", ")));
            if (!found.isEmpty() && !seen.contains(said))
                seen << said;
        }
    }
    return seen.join(QStringLiteral("; "));
}

TEST(SystemDeps, EveryListedCommandComesFromItsListedPackage) {
    const SystemDeps& deps = projectSystemDeps();
    ASSERT_EQ(deps.error.toStdString(), "");
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-query")).isEmpty())
        GTEST_SKIP() << "not a Debian system: no dpkg-query";
    for (const SystemCommand& command : deps.commands) {
        const QString mismatch = ownerMismatch(command);
        EXPECT_TRUE(mismatch.isEmpty())
            << "scripts/system-deps line " << command.line << ": " << command.name.toStdString()
            << " is listed as coming from " << command.package.toStdString() << ", but dpkg says "
            << mismatch.toStdString();
    }
    // The list's own check must have something to check: dpkg-query itself.
    EXPECT_TRUE(ownerMismatch(*deps.command(QStringLiteral("dpkg-query"))).isEmpty());
    EXPECT_FALSE(owners(QStringLiteral("/usr/bin/dpkg-query")).isEmpty());
}

TEST(SystemDeps, ACommandIsListedPerSuite) {
    const SystemDeps deps = parseSystemDeps("package libfoo-dev\n"
                                            "# a comment\n"
                                            "command xclip xclip gui\n"
                                            "command cmake cmake\n");
    ASSERT_EQ(deps.error.toStdString(), "");
    EXPECT_EQ(deps.packages, QStringList({"libfoo-dev", "xclip", "cmake"}));
    EXPECT_EQ(unlistedCommand(deps, QStringLiteral("gui"), QStringLiteral("xclip")).toStdString(),
              "");
    // Listed, but not for the suite that starts it; and not listed at all.
    EXPECT_NE(unlistedCommand(deps, QStringLiteral("gui"), QStringLiteral("cmake")).toStdString(),
              "");
    EXPECT_EQ(
        unlistedCommand(deps, QStringLiteral("gui"), QStringLiteral("xsetroot")).toStdString(),
        "the gui tests start 'xsetroot', which scripts/system-deps does not list for them: "
        "add 'command xsetroot PACKAGE gui' there");
}

TEST(SystemDeps, MalformedEntriesNameTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"package\n", "line 1: expected 'package PACKAGE' or 'command NAME PACKAGE [SUITE...]'"},
        {"\ncommand xclip\n",
         "line 2: expected 'package PACKAGE' or 'command NAME PACKAGE [SUITE...]'"},
        {"libfoo-dev\n", "line 1: expected 'package PACKAGE' or 'command NAME PACKAGE [SUITE...]'"},
        {"command a pa\ncommand a pb\n", "line 2: a is listed twice"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseSystemDeps(c.text).error.toStdString(), c.error) << c.text;
}

} // namespace
} // namespace korvane::testing
