// Which attached device a services file's device="..." stands for: paths,
// links, USB ids and serials, over lists of devices (no udev needed).

#include "DeviceMatch.h"

#include <gtest/gtest.h>


using namespace korvane::readers;

namespace {

AttachedDevice device(std::string name, std::string node, std::vector<std::string> links,
                      uint16_t vendor, uint16_t product, std::string serial) {
    AttachedDevice d;
    d.kind = "hid";
    d.name = std::move(name);
    d.node = std::move(node);
    d.links = std::move(links);
    d.vendor = vendor;
    d.product = product;
    d.serial = std::move(serial);
    return d;
}

DeviceAddress parsed(const std::string& text) {
    std::string error;
    auto wanted = DeviceAddress::parse(text, error);
    EXPECT_TRUE(wanted.has_value()) << error;
    return wanted.value_or(DeviceAddress{});
}

const std::vector<AttachedDevice>& someDevices() {
    static const std::vector<AttachedDevice> devices = {
        device("Reader A", "/dev/hidraw0", {"/dev/hidraw/by-id/a"}, 0x1234,
               0x0002, "AAA"),
        device("Reader B", "/dev/hidraw1", {}, 0x1234, 0x0002, "BBB"),
        device("Other", "/dev/hidraw2", {}, 0x1234, 0x0011, ""),
        device("Built-in", "/dev/hidraw3", {}, 0, 0, ""),
    };
    return devices;
}

} // namespace

TEST(MatchDeviceTest, PathsIdsAndSerials) {
    struct Case {
        const char* wanted;
        std::optional<std::string> node;
    };
    const Case cases[] = {
        {"/dev/hidraw1", "/dev/hidraw1"},
        {"/dev/hidraw/by-id/a", "/dev/hidraw0"},
        {"/dev/hidraw9", std::nullopt},
        {"/dev/hidraw", std::nullopt},     // a prefix of a node is not the node
        {"usb:1234:0002", "/dev/hidraw0"}, // first of two alike
        {"usb:1234:0002:BBB", "/dev/hidraw1"},
        {"usb:1234:0002:bbb", std::nullopt}, // serials compare exactly
        {"usb:1234:0002:CCC", std::nullopt},
        {"usb:1234:0011", "/dev/hidraw2"},
        {"usb:0802:0002", std::nullopt},
        {"usb:0000:0000", "/dev/hidraw3"}, // no ids: matches what has none (harmless)
        {"replay", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        EXPECT_EQ(matchDevice(parsed(c.wanted), someDevices()), c.node);
    }
    EXPECT_EQ(matchDevice(parsed("usb:1234:0002"), {}), std::nullopt);
}

