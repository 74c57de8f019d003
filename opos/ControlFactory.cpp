#include "ControlFactory.h"

#include "ControlShell.h"
#include "HidKind.h"
#include "ReaderCatalog.h"
#include "SerialKind.h"
#include "SimulatedReaders.h"
#include "WedgeKind.h"

#include <QtGlobal>

#include <cstdlib>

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

ServicesCheck checkServicesFile(const std::string& path) {
    const bool named = !path.empty() || std::getenv("KORVANE_SERVICES") != nullptr;
    const std::string file = path.empty() ? readers::servicesFilePath() : path;
    ServicesCheck check;
    if (file.empty() || (!named && readers::servicesFileMissing(file))) {
        check.text = "No services file" + (file.empty() ? std::string() : " at " + file) +
                     ": the console offers the built-in readers only.\n";
        return check;
    }
    const readers::DeviceKinds kinds = deviceKinds();
    readers::ReaderCatalog catalog;
    catalog.readers = readers::builtinReaders();
    readers::applyServicesFile(catalog, file, true,
                               [&kinds](const readers::DeviceReaderEntry& entry) {
                                   return readers::checkDeviceEntry(entry, kinds);
                               });
    for (const std::string& message : catalog.messages)
        check.text += message + "\n";
    check.problems = !catalog.messages.empty();
    if (!check.problems)
        check.text = file + ": no problems found\n";
    return check;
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
