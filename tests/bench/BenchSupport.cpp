#include "BenchSupport.h"

#include <QDir>
#include <QFile>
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

} // namespace korvane::bench
