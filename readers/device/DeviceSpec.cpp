#include "DeviceSpec.h"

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

std::optional<DeviceSpec> DeviceSpec::parse(std::string_view text, std::string& error) {
    DeviceSpec spec;
    if (text == "replay") {
        spec.kind = Kind::Replay;
        return spec;
    }
    if (!text.empty() && text.front() == '/') {
        spec.kind = Kind::Path;
        spec.path = std::string(text);
        return spec;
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
                spec.serial = std::string(rest.substr(serialColon + 1));
                if (spec.serial.empty())
                    product.reset();
            }
        }
        if (vendor && product) {
            spec.kind = Kind::Usb;
            spec.vendor = *vendor;
            spec.product = *product;
            return spec;
        }
    }
    error = "device must be a device path, usb:VVVV:PPPP or usb:VVVV:PPPP:SERIAL (hexadecimal), "
            "or replay, not \"" +
            std::string(text) + "\"";
    return std::nullopt;
}

std::string DeviceSpec::text() const {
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
