#pragma once
// The HID kind of real reader: a reader that sends vendor HID input reports
// (most secure readers do), read from its hidraw node.
//   <Reader name="Secure" kind="hid" device="usb:1234:5678" format="secure-887"/>
// format is plain-337 (the default) or secure-887.

#include "DeviceKind.h"

#include <memory>

namespace korvane::readers {

std::unique_ptr<DeviceKind> makeHidKind();

} // namespace korvane::readers
