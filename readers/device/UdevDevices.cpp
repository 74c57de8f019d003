#include "UdevDevices.h"

#include <QSocketNotifier>

#include <libudev.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace korvane::readers {

namespace {

std::string text(const char* value) {
    return value ? std::string(value) : std::string();
}

uint16_t hexId(const std::string& value) {
    if (value.empty() || value.size() > 4)
        return 0;
    char* end = nullptr;
    const unsigned long id = std::strtoul(value.c_str(), &end, 16);
    return end && *end == '\0' ? static_cast<uint16_t>(id) : 0;
}

std::vector<std::string> splitLinks(const std::string& links) {
    std::vector<std::string> out;
    std::istringstream in(links);
    std::string link;
    while (in >> link)
        out.push_back(link);
    return out;
}

class UdevFacts : public DeviceFacts {
public:
    explicit UdevFacts(udev_device* device) : m_device(device) {}

    std::string node() const override { return text(udev_device_get_devnode(m_device)); }
    std::string property(const char* key) const override {
        return text(udev_device_get_property_value(m_device, key));
    }
    std::string attribute(const char* key) const override {
        return text(udev_device_get_sysattr_value(m_device, key));
    }
    std::string parentAttribute(const char* key) const override {
        udev_device* parent = udev_device_get_parent(m_device);
        return parent ? text(udev_device_get_sysattr_value(parent, key)) : std::string();
    }
    bool parentHasDriver() const override {
        udev_device* parent = udev_device_get_parent(m_device);
        return parent && udev_device_get_driver(parent);
    }
    std::string ancestorProperty(const char* subsystem, const char* key) const override {
        udev_device* above =
            udev_device_get_parent_with_subsystem_devtype(m_device, subsystem, nullptr);
        return above ? text(udev_device_get_property_value(above, key)) : std::string();
    }
    // Binary files: udev's attribute strings stop at a zero.
    std::string sysfsFile(const char* relative) const override {
        std::ifstream in(text(udev_device_get_syspath(m_device)) + "/" + relative,
                         std::ios::binary);
        if (!in)
            return {};
        std::string bytes(4096, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<size_t>(in.gcount()));
        return bytes;
    }

private:
    udev_device* m_device;
};

// Ids and serial from the USB device above, or from udev's properties.
void fillUsb(udev_device* device, AttachedDevice& out) {
    if (udev_device* usb =
            udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device")) {
        out.vendor = hexId(text(udev_device_get_sysattr_value(usb, "idVendor")));
        out.product = hexId(text(udev_device_get_sysattr_value(usb, "idProduct")));
        out.serial = text(udev_device_get_sysattr_value(usb, "serial"));
        if (out.name.empty())
            out.name = text(udev_device_get_sysattr_value(usb, "product"));
    }
    if (out.vendor == 0 && out.product == 0) {
        out.vendor = hexId(text(udev_device_get_property_value(device, "ID_VENDOR_ID")));
        out.product = hexId(text(udev_device_get_property_value(device, "ID_MODEL_ID")));
    }
    if (out.serial.empty() && (out.vendor != 0 || out.product != 0))
        out.serial = text(udev_device_get_property_value(device, "ID_SERIAL_SHORT"));
}

std::optional<AttachedDevice> describe(udev_device* device, const DeviceKind& kind) {
    const UdevFacts facts(device);
    AttachedDevice out;
    out.node = facts.node();
    if (out.node.empty())
        return std::nullopt;
    out.kind = kind.name();
    out.links = splitLinks(facts.property("DEVLINKS"));
    if (!kind.recognise(facts, out))
        return std::nullopt;
    fillUsb(device, out);
    if (out.name.empty())
        out.name = text(udev_device_get_sysname(device));
    return out;
}

} // namespace

std::vector<AttachedDevice> attachedDevices(const DeviceKind& kind) {
    std::vector<AttachedDevice> out;
    udev* context = udev_new();
    if (!context)
        return out;
    udev_enumerate* enumerate = udev_enumerate_new(context);
    if (enumerate &&
        udev_enumerate_add_match_subsystem(enumerate, kind.subsystem().c_str()) >= 0 &&
        udev_enumerate_scan_devices(enumerate) >= 0) {
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
            udev_device* device =
                udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
            if (!device)
                continue;
            if (auto described = describe(device, kind))
                out.push_back(std::move(*described));
            udev_device_unref(device);
        }
    }
    if (enumerate)
        udev_enumerate_unref(enumerate);
    udev_unref(context);
    return out;
}

// ---- Hot-plug ----

struct HotplugMonitor::Udev {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    ~Udev() {
        if (monitor)
            udev_monitor_unref(monitor);
        if (context)
            udev_unref(context);
    }
};

HotplugMonitor::HotplugMonitor(const std::vector<std::string>& subsystems, QObject* parent)
    : QObject(parent), m_udev(std::make_unique<Udev>()) {
    m_udev->context = udev_new();
    if (!m_udev->context)
        return;
    m_udev->monitor = udev_monitor_new_from_netlink(m_udev->context, "udev");
    if (!m_udev->monitor)
        return;
    bool ok = true;
    for (const std::string& subsystem : subsystems)
        ok = ok && udev_monitor_filter_add_match_subsystem_devtype(
                       m_udev->monitor, subsystem.c_str(), nullptr) >= 0;
    const int fd = ok && udev_monitor_enable_receiving(m_udev->monitor) >= 0
                       ? udev_monitor_get_fd(m_udev->monitor)
                       : -1;
    if (fd < 0) {
        udev_monitor_unref(m_udev->monitor);
        m_udev->monitor = nullptr;
        return;
    }
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        udev_device* device = udev_monitor_receive_device(m_udev->monitor);
        if (!device)
            return;
        const std::string action = text(udev_device_get_action(device));
        const QString subsystem = QString::fromStdString(text(udev_device_get_subsystem(device)));
        const QString node = QString::fromStdString(text(udev_device_get_devnode(device)));
        udev_device_unref(device);
        // Devices without a node (an input device's parent) are no reader's.
        if (node.isEmpty())
            return;
        if (action == "add")
            emit deviceAdded(subsystem, node);
        else if (action == "remove")
            emit deviceRemoved(subsystem, node);
    });
}

HotplugMonitor::~HotplugMonitor() = default;

bool HotplugMonitor::isWatching() const {
    return m_notifier != nullptr;
}

} // namespace korvane::readers
