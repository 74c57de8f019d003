#include "ReaderListing.h"

#include "SafeText.h"
#include "UdevDevices.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string_view>

namespace korvane::readers {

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

// "a, b and c", "a, b or c".
std::string joined(const std::vector<std::string>& items, const char* last) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += i + 1 == items.size() ? std::string(" ") + last + " " : ", ";
        out += items[i];
    }
    return out;
}

// Words filled into lines of at most width characters.
std::string wrapped(const std::string& text, size_t width) {
    std::istringstream words(text);
    std::string out, line, word;
    while (words >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return line.empty() ? out : out + line + "\n";
}

void describeDevice(std::ostringstream& out, const AttachedDevice& d, int number) {
    auto row = [&out](const std::string& label, const std::string& value) {
        std::string head = label + ":";
        head.resize(std::max<size_t>(head.size() + 1, 9), ' ');
        out << "    " << head << value << "\n";
    };
    out << "  " << (d.name.empty() ? "(no name)" : safeText(d.name)) << "\n";
    row("usb id", isUsb(d) ? usbIds(d) : "-");
    if (!d.serial.empty())
        row("serial", safeText(d.serial));
    row("node", safeText(d.node));
    if (const std::string link = byIdLink(d); !link.empty())
        row("by-id", safeText(link));
    for (const auto& [label, value] : d.details)
        row(label, safeText(value));
    out << "    <Reader name=\"Reader" << number << "\" kind=\"" << d.kind << "\"";
    if (!d.suggestedAttributes.empty())
        out << " " << d.suggestedAttributes;
    out << " device=\"" << safeText(xmlEscape(deviceAttribute(d))) << "\" description=\""
        << safeText(xmlEscape(d.name)) << "\"/>\n";
}

} // namespace

std::string listReadersText(const std::vector<AttachedDevice>& devices, const DeviceKinds& kinds) {
    std::ostringstream out;
    int number = 0;
    std::vector<std::string> nouns, nodes;
    for (const auto& kind : kinds) {
        nouns.push_back(kind->devicesNoun());
        nodes.push_back(kind->nodesText());
        std::ostringstream body;
        for (const AttachedDevice& d : devices) {
            if (d.kind == kind->name())
                describeDevice(body, d, ++number);
        }
        if (!body.str().empty())
            out << kind->listTitle() << ":\n" << body.str() << "\n";
    }
    if (number == 0) {
        out << "No " << joined(nouns, "or") << " were found.\n"
            << "A reader may be hidden when /sys or /dev is not the host's (a container or\n"
               "sandbox), or the udev database is not available. A reader that is listed\n"
               "but cannot be opened needs read access to its node: install the udev rule\n"
               "70-korvane-card-readers.rules (TAG+=\"uaccess\") and plug the reader in again.\n";
    } else {
        out << "Paste a <Reader .../> line into the services file; names are suggestions.\n"
            << wrapped("Nodes that this user cannot read need the udev rule "
                       "70-korvane-card-readers.rules, or read access to " +
                           joined(nodes, "and") + ".",
                       72);
    }
    return out.str();
}

std::string listAttachedReaders(const DeviceKinds& kinds) {
    std::vector<AttachedDevice> devices;
    for (const auto& kind : kinds) {
        for (AttachedDevice& device : attachedDevices(*kind))
            devices.push_back(std::move(device));
    }
    return listReadersText(devices, kinds);
}

} // namespace korvane::readers
