#pragma once
// The one composition point where the console gets its control object: the
// stand-in MSR control with every kind of reader registered behind it.

#include "Dispatch.h"

#include <memory>

namespace korvane::readers {
struct ReaderCatalog;
class SimulatedReaders;
} // namespace korvane::readers

namespace korvane::opos {

struct MsrControl {
    std::unique_ptr<control::ControlObject> control;
    // The simulated kind, for the virtual reader window and the script host;
    // lives as long as the control.
    readers::SimulatedReaders* simulated = nullptr;
};

// The built-in readers and the services file.
MsrControl createMsrControl();
// These simulated readers only (tests).
MsrControl createMsrControl(readers::ReaderCatalog catalog);

} // namespace korvane::opos
