#pragma once
// The real kinds of reader and the readers the services
// file configures with them, the one that is open now, and the hot-plug
// monitor they share. The device reader window and the script host are
// handed this object where the program is assembled.

#include "DeviceKind.h"
#include "ReaderRegistry.h"
#include "ReaderSet.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvane::readers {

class DeviceSource;
class HotplugMonitor;

// The problems of an entry: an unknown kind, a bad device, a bad value of an
// attribute every reader takes, its kind's own.
std::vector<std::string> checkDeviceEntry(const DeviceReaderEntry& entry, const DeviceKinds& kinds);

// keepCardData="true" on a real reader: its recordings keep full card data
// (masked when "false" or left out).
inline constexpr const char* kKeepCardDataAttribute = "keepCardData";

class DeviceReaders : public ReaderSet {
public:
    // entries must have passed checkDeviceEntry.
    DeviceReaders(std::vector<DeviceReaderEntry> entries, DeviceKinds kinds);
    ~DeviceReaders() override;

    const std::vector<DeviceReaderEntry>& entries() const { return m_entries; }
    const DeviceKinds& kinds() const { return m_kinds; }
    // One factory per entry. The registry must not outlive this object.
    void addTo(ReaderRegistry& registry);

    // The real reader open now, or nullptr.
    DeviceSource* current() const;
    // Tells the readers of devices coming and going; null until a reader
    // with hardware is first opened.
    HotplugMonitor* monitor() const { return m_monitor; }
    // The interactive CheckHealth of the readers opened from now on.
    void setInteractiveCheck(std::function<HealthReport(DeviceSource&)> check) {
        m_interactiveCheck = std::move(check);
    }

private:
    std::unique_ptr<ReaderSource> open(const DeviceReaderEntry& entry);

    std::vector<DeviceReaderEntry> m_entries;
    DeviceKinds m_kinds;
    HotplugMonitor* m_monitor = nullptr; // created on the first Open
    std::function<HealthReport(DeviceSource&)> m_interactiveCheck;
};

} // namespace korvane::readers
