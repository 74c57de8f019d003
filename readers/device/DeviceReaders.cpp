#include "DeviceReaders.h"

#include "DeviceSource.h"
#include "ReaderAttributes.h"
#include "UdevDevices.h"

#include <algorithm>

namespace korvane::readers {

namespace {

const DeviceKind* findKind(const DeviceKinds& kinds, const std::string& name) {
    const auto it = std::find_if(kinds.begin(), kinds.end(),
                                 [&](const auto& kind) { return kind->name() == name; });
    return it == kinds.end() ? nullptr : it->get();
}

// The entry as its kind sees it: without the attributes every kind takes.
DeviceReaderEntry kindsOwn(const DeviceReaderEntry& entry) {
    DeviceReaderEntry own = entry;
    own.attributes.erase(kKeepCardDataAttribute);
    return own;
}

} // namespace

std::vector<std::string> checkDeviceEntry(const DeviceReaderEntry& entry,
                                          const DeviceKinds& kinds) {
    std::vector<std::string> problems;
    const DeviceKind* kind = findKind(kinds, entry.kind);
    if (kind == nullptr) {
        std::string known;
        for (const auto& k : kinds)
            known += (known.empty() ? "" : ", ") + k->name();
        problems.push_back("unknown kind \"" + entry.kind + "\" (known: " + known +
                           "; leave kind out for a simulated reader)");
        return problems;
    }
    std::string error;
    if (entry.device.empty())
        problems.push_back("a " + entry.kind +
                           " reader needs device=\"...\" (a device path, "
                           "usb:VVVV:PPPP or replay)");
    else if (!DeviceAddress::parse(entry.device, error))
        problems.push_back(error);
    if (const auto it = entry.attributes.find(kKeepCardDataAttribute);
        it != entry.attributes.end() && it->second != "true" && it->second != "false")
        problems.push_back(std::string(kKeepCardDataAttribute) + " must be true or false, not \"" +
                           it->second + "\"");
    ReaderCapabilities unused;
    applyCommonAttributes(entry.attributes, unused, problems);
    DeviceReaderEntry own = kindsOwn(entry);
    own.attributes = ownAttributes(own.attributes);
    for (std::string& problem : kind->check(own))
        problems.push_back(std::move(problem));
    return problems;
}

DeviceReaders::DeviceReaders(std::vector<DeviceReaderEntry> entries, DeviceKinds kinds)
    : m_entries(std::move(entries)), m_kinds(std::move(kinds)) {}

DeviceReaders::~DeviceReaders() = default;

void DeviceReaders::addTo(ReaderRegistry& registry) {
    for (const DeviceReaderEntry& entry : m_entries)
        registry.add({entry.name, [this, &entry] { return open(entry); }});
}

std::unique_ptr<ReaderSource> DeviceReaders::open(const DeviceReaderEntry& configured) {
    const auto keep = configured.attributes.find(kKeepCardDataAttribute);
    const bool keepCardData = keep != configured.attributes.end() && keep->second == "true";
    const DeviceReaderEntry entry = kindsOwn(configured);
    const DeviceKind* kind = findKind(m_kinds, entry.kind);
    std::string error;
    const std::optional<DeviceAddress> address = DeviceAddress::parse(entry.device, error);
    if (kind == nullptr || !address)
        return nullptr; // not reached: entries were checked when the file was read
    // The kind sees its own attributes; those every reader takes are read here.
    DeviceReaderEntry own = entry;
    own.attributes = ownAttributes(entry.attributes);
    ReaderCapabilities capabilities = kind->capabilities(own);
    std::vector<std::string> problems; // none: checked when the file was read
    applyCommonAttributes(entry.attributes, capabilities, problems);
    capabilities.name = entry.name;
    if (!entry.description.empty())
        capabilities.physicalDescription = entry.description;
    // A real reader says what it is: its kind and the device it reads.
    const std::string device =
        address->kind == DeviceAddress::Kind::Replay ? "fed by recordings" : "on " + entry.device;
    capabilities.physicalDescription += " [" + kind->name() + " reader " + device + "]";
    capabilities.serviceDescription =
        "TestKorvane " + kind->name() + " MSR service object, device " + entry.device;
    if (m_monitor == nullptr && address->kind != DeviceAddress::Kind::Replay) {
        std::vector<std::string> subsystems;
        for (const auto& k : m_kinds)
            subsystems.push_back(k->subsystem());
        m_monitor = new HotplugMonitor(subsystems, this);
    }
    auto source = std::make_unique<DeviceSource>(own, *address, *kind, std::move(capabilities),
                                                 m_monitor, *this);
    source->setInteractiveCheck(m_interactiveCheck);
    source->setKeepCardData(keepCardData);
    return source;
}

DeviceSource* DeviceReaders::current() const {
    return static_cast<DeviceSource*>(openSource());
}

} // namespace korvane::readers
