#pragma once
// The one composition point where the console gets its control object: the
// stand-in MSR control with every kind of reader registered behind it.

#include "DeviceReaders.h"
#include "Dispatch.h"

#include <functional>
#include <memory>
#include <string>

namespace korvane::readers {
struct ReaderCatalog;
class SimulatedReaders;
} // namespace korvane::readers

namespace korvane::opos {

struct MsrControl {
    std::unique_ptr<control::ControlObject> control;
    // The simulated kind and the real kinds, for the reader windows and the
    // script host; they live as long as the control.
    readers::SimulatedReaders* simulated = nullptr;
    readers::DeviceReaders* devices = nullptr;
    // What the open reader still has on its way to the application (events,
    // a replay); empty when all is delivered. Scripts wait for it.
    std::function<std::string()> pendingWork;
};

// Every real kind of reader: wedge, HID, serial.
readers::DeviceKinds deviceKinds();

// The built-in readers and the services file, its real readers checked by
// the real kinds.
MsrControl createMsrControl();
// These readers only (tests): the catalog's simulated readers, and its real
// readers with these kinds.
MsrControl createMsrControl(readers::ReaderCatalog catalog, readers::DeviceKinds kinds = {});

// What --check-services prints: each problem of the services file (and its
// decks and real readers) as "file:line: what", or that there is none.
struct ServicesCheck {
    std::string text;
    bool problems = false;
};
// path empty: the file the console reads (KORVANE_SERVICES or the default).
ServicesCheck checkServicesFile(const std::string& path);

} // namespace korvane::opos
