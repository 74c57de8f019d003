#include "ControlFactory.h"

#include "ControlShell.h"
#include "HidKind.h"
#include "ReaderCatalog.h"
#include "SerialKind.h"
#include "SimulatedReaders.h"
#include "WedgeKind.h"

#include <QtGlobal>

namespace korvane::opos {

readers::DeviceKinds deviceKinds() {
    readers::DeviceKinds kinds;
    kinds.push_back(readers::makeWedgeKind());
    kinds.push_back(readers::makeHidKind());
    kinds.push_back(readers::makeSerialKind());
    return kinds;
}

MsrControl createMsrControl(readers::ReaderCatalog catalog, readers::DeviceKinds kinds) {
    readers::ReaderRegistry registry;
    // Each kind of reader: its state kept by the registry, its readers added.
    // Real readers come last: one named like a simulated reader takes its place.
    auto devices = std::make_shared<readers::DeviceReaders>(catalog.devices, std::move(kinds));
    auto simulated = std::make_shared<readers::SimulatedReaders>(std::move(catalog));
    registry.keep(simulated);
    simulated->addTo(registry);
    registry.keep(devices);
    devices->addTo(registry);

    MsrControl result;
    result.simulated = simulated.get();
    result.devices = devices.get();
    auto shell = std::make_unique<ControlShell>(std::move(registry));
    result.pendingWork = [control = shell.get()] { return control->pendingWork(); };
    result.control = std::move(shell);
    return result;
}

MsrControl createMsrControl() {
    readers::DeviceKinds kinds = deviceKinds();
    readers::ReaderCatalog catalog =
        readers::loadReaderCatalog([&kinds](const readers::DeviceReaderEntry& entry) {
            return readers::checkDeviceEntry(entry, kinds);
        });
    for (const auto& message : catalog.messages)
        qWarning("%s", message.c_str());
    return createMsrControl(std::move(catalog), std::move(kinds));
}

} // namespace korvane::opos
