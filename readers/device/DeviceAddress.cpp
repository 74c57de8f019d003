#include "DeviceAddress.h"

#include "RecordingText.h"

#include <cstdio>

namespace korvane::readers {

namespace {

std::optional<uint16_t> parseHexId(std::string_view text) {
    const std::optional<uint32_t> value = hexNumber(text, 1, 4);
    if (!value)
        return std::nullopt;
    return static_cast<uint16_t>(*value);
}

} // namespace

std::optional<DeviceAddress> DeviceAddress::parse(std::string_view text, std::string& error) {
    DeviceAddress address;
    if (text == "replay") {
        address.kind = Kind::Replay;
        return address;
    }
    if (!text.empty() && text.front() == '/') {
        address.kind = Kind::Path;
        address.path = std::string(text);
        return address;
    }
    if (text.substr(0, 4) == "usb:") {
        std::string_view rest = text.substr(4);
        const size_t colon = rest.find(':');
        const std::optional<uint16_t> vendor = parseHexId(rest.substr(0, colon));
        std::optional<uint16_t> product;
        if (colon != std::string_view::npos) {
            rest = rest.substr(colon + 1);
            const size_t serialColon = rest.find(':');
            product = parseHexId(rest.substr(0, serialColon));
            if (serialColon != std::string_view::npos) {
                address.serial = std::string(rest.substr(serialColon + 1));
                if (address.serial.empty())
                    product.reset();
            }
        }
        if (vendor && product) {
            address.kind = Kind::Usb;
            address.vendor = *vendor;
            address.product = *product;
            return address;
        }
    }
    error = "device must be a device path, usb:VVVV:PPPP or usb:VVVV:PPPP:SERIAL (hexadecimal), "
            "or replay, not \"" +
            std::string(text) + "\"";
    return std::nullopt;
}

std::string DeviceAddress::text() const {
    switch (kind) {
    case Kind::Replay:
        return "replay";
    case Kind::Path:
        return path;
    case Kind::Usb: {
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04x:%04x", vendor, product);
        return "usb:" + std::string(ids) + (serial.empty() ? "" : ":" + serial);
    }
    }
    return {};
}

} // namespace korvane::readers
