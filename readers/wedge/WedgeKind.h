#pragma once
// The keyboard-wedge kind of real reader (kind="wedge"): a USB reader that
// presents as a keyboard and types each track, then Enter. Attributes:
// layout (the keyboard layout the reader types in, default "us") and gapMs
// (the pause that ends a swipe of a reader set to send no Enter, default 250).

#include "DeviceKind.h"
#include "LayoutCache.h"

#include <memory>

namespace korvane::readers {

// Every reader of this kind takes its layout from layouts (its own cache
// when none is given), so each layout is compiled once.
std::unique_ptr<DeviceKind> makeWedgeKind(std::shared_ptr<LayoutCache> layouts = nullptr);

} // namespace korvane::readers
