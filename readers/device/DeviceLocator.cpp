#include "DeviceLocator.h"

#include <QFileInfo>
#include <QSocketNotifier>

namespace korvane::readers {

const char* subsystemName(Subsystem subsystem) {
    switch (subsystem) {
    case Subsystem::Input:
        return "input";
    case Subsystem::Hidraw:
        return "hidraw";
    case Subsystem::Tty:
        return "tty";
    }
    return "";
}

std::vector<AttachedDevice> attachedDevices(Subsystem) {
    return {};
}

std::optional<std::string> matchDevice(const DeviceSpec&, const std::vector<AttachedDevice>&) {
    return std::nullopt;
}

std::optional<std::string> locateDevice(const DeviceSpec& spec, Subsystem) {
    if (spec.kind == DeviceSpec::Kind::Path && QFileInfo::exists(QString::fromStdString(spec.path)))
        return spec.path;
    return std::nullopt;
}

struct HotplugMonitor::Udev {};

HotplugMonitor::HotplugMonitor(QObject* parent) : QObject(parent) {}
HotplugMonitor::~HotplugMonitor() = default;
bool HotplugMonitor::isWatching() const {
    return false;
}

std::string listReadersText(const std::vector<AttachedDevice>&) {
    return {};
}

} // namespace korvane::readers
