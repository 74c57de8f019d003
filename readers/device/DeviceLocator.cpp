#include "DeviceLocator.h"

#include "../hid/HidDescriptor.h"
#include "SafeText.h"

#include <QMetaType>
#include <QSocketNotifier>

#include <libudev.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace korvane::readers {

const char* subsystemName(Subsystem subsystem) {
    switch (subsystem) {
    case Subsystem::Input:
        return "input";
    case Subsystem::Hidraw:
        return "hidraw";
    case Subsystem::Tty:
        return "tty";
    }
    return "";
}

namespace {

std::string text(const char* value) {
    return value ? std::string(value) : std::string();
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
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

// A capability bitmap in sysfs: space-separated hex words, any set bit counts.
bool anyBitSet(const std::string& bitmap) {
    for (const char c : bitmap) {
        if (c != '0' && c != ' ' && c != '\n')
            return true;
    }
    return false;
}

// The report descriptor is binary; udev's attribute strings stop at a zero.
std::string readReportDescriptor(const std::string& syspath) {
    std::ifstream in(syspath + "/device/report_descriptor", std::ios::binary);
    if (!in)
        return {};
    std::string bytes(4096, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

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

std::optional<AttachedDevice> describe(udev_device* device, Subsystem subsystem) {
    const std::string node = text(udev_device_get_devnode(device));
    if (node.empty())
        return std::nullopt;
    AttachedDevice out;
    out.subsystem = subsystem;
    out.node = node;
    out.links = splitLinks(text(udev_device_get_property_value(device, "DEVLINKS")));
    udev_device* parent = udev_device_get_parent(device);

    switch (subsystem) {
    case Subsystem::Input: {
        if (!startsWith(node, "/dev/input/event"))
            return std::nullopt;
        if (parent) {
            out.name = text(udev_device_get_sysattr_value(parent, "name"));
            out.hasKeys =
                anyBitSet(text(udev_device_get_sysattr_value(parent, "capabilities/key")));
        }
        out.hasKeys = out.hasKeys ||
                      text(udev_device_get_property_value(device, "ID_INPUT_KEY")) == "1" ||
                      text(udev_device_get_property_value(device, "ID_INPUT_KEYBOARD")) == "1";
        break;
    }
    case Subsystem::Hidraw: {
        if (udev_device* hid =
                udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr))
            out.name = text(udev_device_get_property_value(hid, "HID_NAME"));
        out.reportSize =
            hid::walkReportDescriptor(readReportDescriptor(text(udev_device_get_syspath(device))))
                .largest;
        break;
    }
    case Subsystem::Tty: {
        // Virtual consoles and pseudo-terminals have no device behind them;
        // a legacy UART slot with no chip reports type 0.
        if (!parent || !udev_device_get_driver(parent))
            return std::nullopt;
        if (text(udev_device_get_sysattr_value(device, "type")) == "0")
            return std::nullopt;
        out.name = text(udev_device_get_property_value(device, "ID_MODEL_FROM_DATABASE"));
        break;
    }
    }
    fillUsb(device, out);
    if (out.name.empty())
        out.name = text(udev_device_get_sysname(device));
    return out;
}

bool serialMatches(const DeviceAddress& wanted, const AttachedDevice& device) {
    return wanted.serial.empty() || wanted.serial == device.serial;
}

} // namespace

std::vector<AttachedDevice> attachedDevices(Subsystem subsystem) {
    std::vector<AttachedDevice> out;
    udev* context = udev_new();
    if (!context)
        return out;
    udev_enumerate* enumerate = udev_enumerate_new(context);
    if (enumerate && udev_enumerate_add_match_subsystem(enumerate, subsystemName(subsystem)) >= 0 &&
        udev_enumerate_scan_devices(enumerate) >= 0) {
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
            udev_device* device =
                udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
            if (!device)
                continue;
            if (auto described = describe(device, subsystem))
                out.push_back(std::move(*described));
            udev_device_unref(device);
        }
    }
    if (enumerate)
        udev_enumerate_unref(enumerate);
    udev_unref(context);
    return out;
}

std::optional<std::string> matchDevice(const DeviceAddress& wanted,
                                       const std::vector<AttachedDevice>& devices) {
    for (const AttachedDevice& device : devices) {
        switch (wanted.kind) {
        case DeviceAddress::Kind::Replay:
            return std::nullopt;
        case DeviceAddress::Kind::Path:
            if (device.node == wanted.path)
                return device.node;
            for (const std::string& link : device.links) {
                if (link == wanted.path)
                    return device.node;
            }
            break;
        case DeviceAddress::Kind::Usb:
            if (device.vendor == wanted.vendor && device.product == wanted.product &&
                serialMatches(wanted, device))
                return device.node;
            break;
        }
    }
    return std::nullopt;
}

std::optional<std::string> locateDevice(const DeviceAddress& wanted, Subsystem subsystem,
                                        std::string* problem) {
    switch (wanted.kind) {
    case DeviceAddress::Kind::Replay:
        return std::nullopt;
    case DeviceAddress::Kind::Path: {
        // A by-id link points at whichever node the device has now.
        char resolved[PATH_MAX];
        if (::realpath(wanted.path.c_str(), resolved) == nullptr) {
            const int error = errno;
            if (problem != nullptr && error != ENOENT && error != ENOTDIR)
                *problem = "cannot open " + wanted.path + ": " + std::strerror(error);
            return std::nullopt;
        }
        return std::string(resolved);
    }
    case DeviceAddress::Kind::Usb:
        return matchDevice(wanted, attachedDevices(subsystem));
    }
    return std::nullopt;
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

HotplugMonitor::HotplugMonitor(QObject* parent)
    : QObject(parent), m_udev(std::make_unique<Udev>()) {
    qRegisterMetaType<korvane::readers::Subsystem>("korvane::readers::Subsystem");
    m_udev->context = udev_new();
    if (!m_udev->context)
        return;
    m_udev->monitor = udev_monitor_new_from_netlink(m_udev->context, "udev");
    if (!m_udev->monitor)
        return;
    bool ok = true;
    for (const Subsystem s : {Subsystem::Input, Subsystem::Hidraw, Subsystem::Tty})
        ok = ok && udev_monitor_filter_add_match_subsystem_devtype(m_udev->monitor,
                                                                   subsystemName(s), nullptr) >= 0;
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
        const std::string subsystem = text(udev_device_get_subsystem(device));
        const std::string node = text(udev_device_get_devnode(device));
        udev_device_unref(device);
        std::optional<Subsystem> which;
        if (subsystem == "input" && startsWith(node, "/dev/input/event"))
            which = Subsystem::Input;
        else if (subsystem == "hidraw")
            which = Subsystem::Hidraw;
        else if (subsystem == "tty")
            which = Subsystem::Tty;
        if (!which || node.empty())
            return;
        const QString qnode = QString::fromStdString(node);
        if (action == "add")
            emit deviceAdded(*which, qnode);
        else if (action == "remove")
            emit deviceRemoved(*which, qnode);
    });
}

HotplugMonitor::~HotplugMonitor() = default;

bool HotplugMonitor::isWatching() const {
    return m_notifier != nullptr;
}

// ---- --list-readers ----

namespace {

std::string xmlEscape(std::string_view s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            // Control characters cannot stand in an attribute as they are.
            if (static_cast<unsigned char>(c) < 0x20)
                out += ' ';
            else
                out += c;
        }
    }
    return out;
}

std::string usbIds(const AttachedDevice& d) {
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", d.vendor, d.product);
    return ids;
}

bool isUsb(const AttachedDevice& d) {
    return d.vendor != 0 || d.product != 0;
}

std::string byIdLink(const AttachedDevice& d) {
    for (const std::string& link : d.links) {
        if (link.find("/by-id/") != std::string::npos)
            return link;
    }
    return {};
}

std::string deviceAttribute(const AttachedDevice& d) {
    if (isUsb(d)) {
        // A serial that DeviceAddress would not read back stays out; vid:pid
        // alone still finds the first such reader.
        const bool plainSerial =
            !d.serial.empty() && d.serial.find_first_of(" \t\"<>&'") == std::string::npos;
        return "usb:" + usbIds(d) + (plainSerial ? ":" + d.serial : "");
    }
    const std::string link = byIdLink(d);
    return link.empty() ? d.node : link;
}

std::string hidFormatFor(int reportSize) {
    switch (reportSize) {
    case 856:
    case 857:
    case 887:
    case 888:
        return "secure-887";
    default:
        return "plain-337";
    }
}

void describeDevice(std::ostringstream& out, const AttachedDevice& d, int number) {
    out << "  " << (d.name.empty() ? "(no name)" : safeText(d.name)) << "\n";
    out << "    usb id:  " << (isUsb(d) ? usbIds(d) : "-") << "\n";
    if (!d.serial.empty())
        out << "    serial:  " << safeText(d.serial) << "\n";
    out << "    node:    " << safeText(d.node) << "\n";
    if (const std::string link = byIdLink(d); !link.empty())
        out << "    by-id:   " << safeText(link) << "\n";
    if (d.subsystem == Subsystem::Hidraw) {
        out << "    report:  ";
        if (d.reportSize > 0)
            out << d.reportSize << " bytes";
        else
            out << "size unknown";
        if (d.reportSize != 337 && d.reportSize != 338 &&
            hidFormatFor(d.reportSize) != "secure-887")
            out << " (not a known card report size; format guessed)";
        out << "\n";
    }
    out << "    <Reader name=\"Reader" << number << "\" kind=\"";
    switch (d.subsystem) {
    case Subsystem::Input:
        out << "wedge\"";
        break;
    case Subsystem::Hidraw:
        out << "hid\" format=\"" << hidFormatFor(d.reportSize) << "\"";
        break;
    case Subsystem::Tty:
        out << "serial\" framing=\"stx-etx\" baud=\"9600\"";
        break;
    }
    out << " device=\"" << safeText(xmlEscape(deviceAttribute(d))) << "\" description=\""
        << safeText(xmlEscape(d.name)) << "\"/>\n";
}

} // namespace

std::string listReadersText(const std::vector<AttachedDevice>& devices) {
    struct Section {
        Subsystem subsystem;
        const char* title;
    };
    const Section sections[] = {
        {Subsystem::Input, "Input devices with keys (keyboard-wedge readers, kind=\"wedge\")"},
        {Subsystem::Hidraw, "HID devices (kind=\"hid\")"},
        {Subsystem::Tty, "Serial ports (kind=\"serial\")"},
    };
    std::ostringstream out;
    int number = 0;
    for (const Section& section : sections) {
        std::ostringstream body;
        for (const AttachedDevice& d : devices) {
            if (d.subsystem != section.subsystem || (d.subsystem == Subsystem::Input && !d.hasKeys))
                continue;
            describeDevice(body, d, ++number);
        }
        if (!body.str().empty())
            out << section.title << ":\n" << body.str() << "\n";
    }
    if (number == 0) {
        out << "No input devices with keys, HID devices or serial ports were found.\n"
               "A reader may be hidden when /sys or /dev is not the host's (a container or\n"
               "sandbox), or the udev database is not available. A reader that is listed\n"
               "but cannot be opened needs read access to its node: install the udev rule\n"
               "70-korvane-card-readers.rules (TAG+=\"uaccess\") and plug the reader in again.\n";
    } else {
        out << "Paste a <Reader .../> line into the services file; names are suggestions.\n"
               "Nodes that this user cannot read need the udev rule\n"
               "70-korvane-card-readers.rules, or read access to /dev/input/event*,\n"
               "/dev/hidraw* and the serial port.\n";
    }
    return out.str();
}

} // namespace korvane::readers
