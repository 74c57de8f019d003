#include "BenchSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>

namespace korvane::bench {

const QString& workFolder() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/korvane-bench-XXXXXX"));
    static const QString path = [] {
        const QString root = dir.path();
        QDir().mkpath(root + QStringLiteral("/locks"));
        QDir().mkpath(root + QStringLiteral("/config"));
        setenv("KORVANE_LOCK_DIR", QFile::encodeName(root + QStringLiteral("/locks")).constData(),
               1);
        setenv("KORVANE_REGISTRY",
               QFile::encodeName(root + QStringLiteral("/registry.reg")).constData(), 1);
        setenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")).constData(),
               1);
        return root;
    }();
    return path;
}

QString simMsrDeviceList() {
    const QString path = workFolder() + QStringLiteral("/SimMSR.xml");
    QFile file(path);
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.write("<Devices><Device name=\"SimMSR\" desc=\"Simulated reader\"/></Devices>\n");
    return path;
}

namespace {

const QString& runFolder() {
    static const QString path = [] {
        const QString folder = korvane::bench::workFolder() + QStringLiteral("/run");
        QDir().mkpath(folder);
        QFile::copy(QStringLiteral(KORVANE_BENCH_NAMES_XML), folder + QStringLiteral("/Names.xml"));
        return folder;
    }();
    return path;
}

} // namespace

ChildRun launchChild(const char* program, int lingerMs, const QStringList& arguments) {
    ChildRun run;
    QProcess launcher;
    launcher.setProgram(QStringLiteral(KORVANE_BENCH_LAUNCHER));
    launcher.setArguments(QStringList{QStringLiteral(KORVANE_BENCH_PROBE),
                                      QString::number(lingerMs), runFolder(),
                                      QString::fromLocal8Bit(program)} +
                          arguments);
    launcher.start();
    if (!launcher.waitForFinished(120000)) {
        launcher.kill();
        launcher.waitForFinished();
        run.error = "the launcher did not finish";
        return run;
    }
    const QStringList fields =
        QString::fromLatin1(launcher.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    const QByteArray errors = launcher.readAllStandardError();
    if (fields.size() != 6 || launcher.exitCode() != 0) {
        run.error = std::string(program) + " did not run: " + errors.left(2000).toStdString();
        return run;
    }
    const qint64 start = fields[0].toLongLong();
    const qint64 paint = fields[1].toLongLong();
    const qint64 end = fields[2].toLongLong();
    const int status = fields[4].toInt();
    if (paint == 0 || status != 0) {
        run.error = std::string(program) + " ended before its first paint (status " +
                    std::to_string(status) + "): " + errors.left(2000).toStdString();
        return run;
    }
    run.firstPaintSeconds = static_cast<double>(paint - start) / 1e9;
    run.wallSeconds = static_cast<double>(end - start) / 1e9;
    run.peakRssBytes = fields[3].toDouble() * 1024.0;
    run.cpuSeconds = fields[5].toDouble() / 1e9;
    return run;
}

} // namespace korvane::bench
