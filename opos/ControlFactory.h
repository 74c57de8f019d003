#pragma once
// The one composition point where the console gets its control object: the
// stand-in MSR control with the simulated readers (and, later, real ones)
// behind it.

#include "Dispatch.h"

#include <memory>

namespace korvane::opos {

std::unique_ptr<control::ControlObject> createMsrControl();

} // namespace korvane::opos
