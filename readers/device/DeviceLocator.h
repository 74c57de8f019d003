#pragma once
// Finding real readers on this machine through udev: the attached devices of
// a subsystem, the node a DeviceAddress stands for now, and a monitor that tells
// when devices come and go (event-driven, no polling). Matching is pure over
// AttachedDevice lists, so it is tested without udev or hardware.

#include "DeviceAddress.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace korvane::readers {

// Where a kind of reader's devices live.
enum class Subsystem { Input, Hidraw, Tty };

const char* subsystemName(Subsystem subsystem); // "input", "hidraw", "tty"

struct AttachedDevice {
    Subsystem subsystem = Subsystem::Input;
    std::string name;               // product name
    std::string node;               // /dev/input/event5
    std::vector<std::string> links; // /dev/input/by-id/..., /dev/serial/by-id/...
    uint16_t vendor = 0;            // USB ids; 0 when not a USB device
    uint16_t product = 0;
    std::string serial;
    bool hasKeys = false; // input: reports keys (a keyboard wedge can)
    int reportSize = 0;   // hidraw: largest input report in bytes, 0 unknown
};

// The attached devices of a subsystem, through udev; empty without udev.
std::vector<AttachedDevice> attachedDevices(Subsystem subsystem);

// The node among devices that address stands for: a path (or a link to one, as
// resolved by the caller) equal to a node or link, or the first USB device
// with that vendor, product and (when given) serial. nullopt when absent.
std::optional<std::string> matchDevice(const DeviceAddress& address,
                                       const std::vector<AttachedDevice>& devices);

// matchDevice over attachedDevices(subsystem); a path that exists but udev
// does not know (a pseudo-terminal, a test fifo) is taken as it is. When a
// path cannot be followed for a reason other than its absence (a loop of
// symbolic links, a folder that may not be searched), problem says so:
// "cannot open PATH: Too many levels of symbolic links", as a channel would.
std::optional<std::string> locateDevice(const DeviceAddress& address, Subsystem subsystem,
                                        std::string* problem = nullptr);

// Tells when a device of the watched subsystems is added or removed.
class HotplugMonitor : public QObject {
    Q_OBJECT
public:
    explicit HotplugMonitor(QObject* parent = nullptr);
    ~HotplugMonitor() override;
    // False when udev is not available (no events will come).
    bool isWatching() const;

signals:
    void deviceAdded(korvane::readers::Subsystem subsystem, const QString& node);
    void deviceRemoved(korvane::readers::Subsystem subsystem, const QString& node);

private:
    struct Udev;
    std::unique_ptr<Udev> m_udev;
    QSocketNotifier* m_notifier = nullptr;
};

// What `TestKorvane --list-readers` prints: every attached input device with
// keys, every hidraw device and every serial port, each with a services line
// ready to paste.
std::string listReadersText(const std::vector<AttachedDevice>& devices);

} // namespace korvane::readers
