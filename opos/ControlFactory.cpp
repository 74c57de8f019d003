#include "ControlFactory.h"

#include "MsrControlObject.h"

#include <QtGlobal>

namespace korvane::opos {

std::unique_ptr<control::ControlObject> createMsrControl() {
    ReaderCatalog catalog = loadReaderCatalog();
    for (const auto& message : catalog.messages)
        qWarning("%s", message.c_str());
    return std::make_unique<MsrControlObject>(std::move(catalog));
}

} // namespace korvane::opos
