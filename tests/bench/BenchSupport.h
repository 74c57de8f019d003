#pragma once
// What the Qt benchmarks share: a private working folder, so that claims,
// registry and settings never meet those of a console or a test run beside.

#include <QString>
#include <QStringList>

#include <string>

namespace korvane::bench {

// A temporary folder for this run. The first call points KORVANE_LOCK_DIR,
// KORVANE_REGISTRY and XDG_CONFIG_HOME into it; programs started later
// inherit them.
const QString& workFolder();

// Writes a device list naming only SimMSR into the work folder; its path.
QString simMsrDeviceList();

// One run of a program started through korvane-bench-launch in a folder
// holding the sample Names.xml; the program ends lingerMs after its first paint.
struct ChildRun {
    std::string error; // empty when the run counts
    double firstPaintSeconds = 0;
    double wallSeconds = 0;
    double peakRssBytes = 0;
    double cpuSeconds = 0;
};
ChildRun launchChild(const char* program, int lingerMs, const QStringList& arguments = {});

} // namespace korvane::bench
