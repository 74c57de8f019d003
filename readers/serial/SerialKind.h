#pragma once
// Serial magnetic stripe readers (RS-232 or USB-serial), kind="serial":
//   <Reader name="Counter" kind="serial" device="/dev/serial/by-id/..."
//           framing="stx-etx" baud="9600"/>
// framing="stx-etx": the reader sends each swipe by itself as an STX ... ETX
// frame; framing="esc-read": a command-driven reader-writer sent ESC r (see
// EscReadDecoder.h). Line settings: SerialSettings.h.

#include "DeviceKind.h"

#include <memory>

namespace korvane::readers {

std::unique_ptr<DeviceKind> makeSerialKind();

} // namespace korvane::readers
