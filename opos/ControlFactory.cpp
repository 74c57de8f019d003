#include "ControlFactory.h"

#include "ControlShell.h"
#include "ReaderCatalog.h"
#include "SimulatedReaders.h"

#include <QtGlobal>

namespace korvane::opos {

MsrControl createMsrControl(readers::ReaderCatalog catalog) {
    readers::ReaderRegistry registry;
    // Each kind of reader: its state kept by the registry, its readers added.
    auto simulated = std::make_shared<readers::SimulatedReaders>(std::move(catalog));
    registry.keep(simulated);
    simulated->addTo(registry);

    MsrControl result;
    result.simulated = simulated.get();
    result.control = std::make_unique<ControlShell>(std::move(registry));
    return result;
}

MsrControl createMsrControl() {
    readers::ReaderCatalog catalog = readers::loadReaderCatalog();
    for (const auto& message : catalog.messages)
        qWarning("%s", message.c_str());
    return createMsrControl(std::move(catalog));
}

} // namespace korvane::opos
