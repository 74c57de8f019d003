#pragma once
// The simulated kind of reader: the catalog of simulated readers (built-ins
// and the services file), their key state, which lives as long as the program
// as a real reader's counter does, and the one that is open now. The virtual
// reader window and the script host are handed this object where the program
// is assembled.

#include "ReaderCatalog.h"
#include "ReaderRegistry.h"
#include "ReaderSet.h"

#include <map>
#include <memory>

namespace korvane::readers {

class SecureDevice;
class SimulatedSource;

class SimulatedReaders : public ReaderSet {
public:
    explicit SimulatedReaders(ReaderCatalog catalog);
    ~SimulatedReaders() override;

    const ReaderCatalog& catalog() const { return m_catalog; }
    // One factory per reader of the catalog. The registry must not outlive
    // this object.
    void addTo(ReaderRegistry& registry);

    // The simulated reader open now, or nullptr.
    SimulatedSource* current() const;

private:
    std::unique_ptr<ReaderSource> open(const ReaderConfig& config);

    ReaderCatalog m_catalog;
    std::map<std::string, std::unique_ptr<SecureDevice>> m_secureDevices;
};

} // namespace korvane::readers
