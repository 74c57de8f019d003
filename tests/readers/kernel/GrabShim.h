#pragma once
// The keyboard grab as the kernel-shaped device tests see it: ioctl() in the
// test executable passes every call on to the testbed, except that a grab can
// be refused as when another program holds the keyboard, and the time of the
// last grab is kept.

#include <cstdint>

namespace korvane::readers::testing {

// While true, EVIOCGRAB answers EBUSY, as for a keyboard another program grabbed.
void setGrabHeldElsewhere(bool held);
// When this process last grabbed a keyboard (CLOCK_MONOTONIC, µs); -1 never.
int64_t lastGrabUs();
int64_t monotonicNowUs();

} // namespace korvane::readers::testing
