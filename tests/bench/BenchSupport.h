#pragma once
// What the Qt benchmarks share: a private working folder, so that claims,
// registry and settings never meet those of a console or a test run beside.

#include <QString>

namespace korvane::bench {

// A temporary folder for this run. The first call points KORVANE_LOCK_DIR,
// KORVANE_REGISTRY and XDG_CONFIG_HOME into it; programs started later
// inherit them.
const QString& workFolder();

// Writes a device list naming only SimMSR into the work folder; its path.
QString simMsrDeviceList();

} // namespace korvane::bench
