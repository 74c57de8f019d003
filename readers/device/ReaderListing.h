#pragma once
// What `TestKorvane --list-readers` prints: the attached devices each kind
// recognises, under the kind's heading, each with a services line ready to
// paste. Pure over AttachedDevice lists, so it is tested without udev.

#include "DeviceKind.h"

#include <string>
#include <vector>

namespace korvane::readers {

std::string listReadersText(const std::vector<AttachedDevice>& devices, const DeviceKinds& kinds);

// The same for the devices attached now.
std::string listAttachedReaders(const DeviceKinds& kinds);

} // namespace korvane::readers
