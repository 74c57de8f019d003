#include "DeviceMatch.h"

#include "UdevDevices.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace korvane::readers {

std::optional<std::string> matchDevice(const DeviceAddress& wanted,
                                       const std::vector<AttachedDevice>& devices) {
    for (const AttachedDevice& device : devices) {
        switch (wanted.kind) {
        case DeviceAddress::Kind::Replay:
            return std::nullopt;
        case DeviceAddress::Kind::Path:
            if (device.node == wanted.path)
                return device.node;
            for (const std::string& link : device.links) {
                if (link == wanted.path)
                    return device.node;
            }
            break;
        case DeviceAddress::Kind::Usb:
            if (device.vendor == wanted.vendor && device.product == wanted.product &&
                (wanted.serial.empty() || wanted.serial == device.serial))
                return device.node;
            break;
        }
    }
    return std::nullopt;
}

std::optional<std::string> locateDevice(const DeviceAddress& wanted, const DeviceKind& kind,
                                        std::string* problem) {
    switch (wanted.kind) {
    case DeviceAddress::Kind::Replay:
        return std::nullopt;
    case DeviceAddress::Kind::Path: {
        // A by-id link points at whichever node the device has now.
        char resolved[PATH_MAX];
        if (::realpath(wanted.path.c_str(), resolved) == nullptr) {
            const int error = errno;
            if (problem != nullptr && error != ENOENT && error != ENOTDIR)
                *problem = "cannot open " + wanted.path + ": " + std::strerror(error);
            return std::nullopt;
        }
        return std::string(resolved);
    }
    case DeviceAddress::Kind::Usb:
        return matchDevice(wanted, attachedDevices(kind));
    }
    return std::nullopt;
}

} // namespace korvane::readers
