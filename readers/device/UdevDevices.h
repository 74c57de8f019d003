#pragma once
// The one place that asks udev: the devices attached now that look like a
// kind's readers, and a monitor that tells when devices come and go
// (event-driven, no polling). Without udev (a sandbox) both find nothing.

#include "DeviceKind.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace korvane::readers {

// The attached devices of the kind's subsystem that it recognises.
std::vector<AttachedDevice> attachedDevices(const DeviceKind& kind);

// Tells when a device node of the watched subsystems is added or removed.
class HotplugMonitor : public QObject {
    Q_OBJECT
public:
    explicit HotplugMonitor(const std::vector<std::string>& subsystems, QObject* parent = nullptr);
    ~HotplugMonitor() override;
    // False when udev is not available (no events will come).
    bool isWatching() const;

signals:
    void deviceAdded(const QString& subsystem, const QString& node);
    void deviceRemoved(const QString& subsystem, const QString& node);

private:
    struct Udev;
    std::unique_ptr<Udev> m_udev;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace korvane::readers
