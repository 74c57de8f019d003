#include "SimulatedReaders.h"

#include "SecureDevice.h"
#include "SimulatedSource.h"

namespace korvane::readers {

SimulatedReaders::SimulatedReaders(ReaderCatalog catalog) : m_catalog(std::move(catalog)) {}

SimulatedReaders::~SimulatedReaders() = default;

void SimulatedReaders::addTo(ReaderRegistry& registry) {
    registry.controlVersion = m_catalog.controlVersion;
    for (const ReaderConfig& config : m_catalog.readers)
        registry.add({config.name, [this, &config] { return open(config); }});
}

std::unique_ptr<ReaderSource> SimulatedReaders::open(const ReaderConfig& config) {
    SecureDevice* secure = nullptr;
    if (config.isSecure()) {
        auto& slot = m_secureDevices[config.name];
        if (!slot)
            slot = std::make_unique<SecureDevice>(config.bdkHex, config.initialKsnHex);
        secure = slot.get();
    }
    return std::make_unique<SimulatedSource>(config, secure, *this);
}

SimulatedSource* SimulatedReaders::current() const {
    return static_cast<SimulatedSource*>(openSource());
}

} // namespace korvane::readers
