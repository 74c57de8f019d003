#pragma once
// Which attached device a services file's device="..." stands for. Matching
// is pure over AttachedDevice lists, so it is tested without udev or hardware.

#include "AttachedDevice.h"
#include "DeviceAddress.h"

#include <optional>
#include <string>
#include <vector>

namespace korvane::readers {

class DeviceKind;

// The node among devices that address stands for: a path (or a link to one, as
// resolved by the caller) equal to a node or link, or the first USB device
// with that vendor, product and (when given) serial. nullopt when absent.
std::optional<std::string> matchDevice(const DeviceAddress& address,
                                       const std::vector<AttachedDevice>& devices);

// matchDevice over the attached devices of the kind; a path is resolved
// through its links and taken as it is, whether udev knows it or not (a
// pseudo-terminal, a test fifo). When a path cannot be followed for a reason
// other than its absence (a loop of symbolic links, a folder that may not be
// searched), problem says so: "cannot open PATH: Too many levels of symbolic
// links", as a channel would.
std::optional<std::string> locateDevice(const DeviceAddress& address, const DeviceKind& kind,
                                        std::string* problem = nullptr);

} // namespace korvane::readers
