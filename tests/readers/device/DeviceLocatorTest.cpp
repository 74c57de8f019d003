#include "DeviceLocator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>

using namespace korvane::readers;

namespace {

AttachedDevice device(Subsystem s, std::string name, std::string node,
                      std::vector<std::string> links, uint16_t vendor, uint16_t product,
                      std::string serial, bool keys = false, int reportSize = 0) {
    AttachedDevice d;
    d.subsystem = s;
    d.name = std::move(name);
    d.node = std::move(node);
    d.links = std::move(links);
    d.vendor = vendor;
    d.product = product;
    d.serial = std::move(serial);
    d.hasKeys = keys;
    d.reportSize = reportSize;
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
        device(Subsystem::Hidraw, "Reader A", "/dev/hidraw0", {"/dev/hidraw/by-id/a"}, 0x1234,
               0x0002, "AAA"),
        device(Subsystem::Hidraw, "Reader B", "/dev/hidraw1", {}, 0x1234, 0x0002, "BBB"),
        device(Subsystem::Hidraw, "Other", "/dev/hidraw2", {}, 0x1234, 0x0011, ""),
        device(Subsystem::Hidraw, "Built-in", "/dev/hidraw3", {}, 0, 0, ""),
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

TEST(LocateDeviceTest, PathsResolveThroughLinksWhetherUdevKnowsThemOrNot) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("korvane-locate-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto node = dir / "fake-node";
    std::fclose(std::fopen(node.c_str(), "w"));
    const auto link = dir / "by-id-link";
    std::filesystem::create_symlink(node, link);

    EXPECT_EQ(locateDevice(parsed(node.string()), Subsystem::Hidraw), node.string());
    EXPECT_EQ(locateDevice(parsed(link.string()), Subsystem::Hidraw), node.string());
    EXPECT_EQ(locateDevice(parsed((dir / "missing").string()), Subsystem::Hidraw), std::nullopt);
    EXPECT_EQ(locateDevice(parsed("replay"), Subsystem::Hidraw), std::nullopt);
    std::filesystem::remove_all(dir);
}

TEST(AttachedDevicesTest, EnumeratesWithoutFaultingWhateverTheMachineHas) {
    for (const Subsystem s : {Subsystem::Input, Subsystem::Hidraw, Subsystem::Tty}) {
        for (const AttachedDevice& d : attachedDevices(s)) {
            EXPECT_EQ(d.subsystem, s);
            EXPECT_EQ(d.node.rfind("/dev/", 0), 0u) << d.node;
            EXPECT_FALSE(d.name.empty()) << d.node;
            if (s == Subsystem::Input) {
                EXPECT_EQ(d.node.rfind("/dev/input/event", 0), 0u) << d.node;
            }
        }
    }
}

TEST(HotplugMonitorTest, StartsOrSaysItCannot) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    HotplugMonitor monitor;
    // Netlink may be closed in a sandbox; either answer is fine, no crash.
    SUCCEED() << "watching: " << monitor.isWatching();
}

TEST(ListReadersTest, EachDeviceWithALineThatPastesBack) {
    const std::vector<AttachedDevice> devices = {
        device(Subsystem::Input, "Acme & Co <Swipe> \"One\"", "/dev/input/event5",
               {"/dev/input/by-path/pci-0000:00:14.0-usb-0:2:1.0-event-kbd",
                "/dev/input/by-id/usb-Acme_Co_Swipe-event-kbd"},
               0x1234, 0x0001, "S123", true),
        device(Subsystem::Input, "Some Mouse", "/dev/input/event6", {}, 0x046d, 0xc077, "", false),
        device(Subsystem::Hidraw, "Secure Head", "/dev/hidraw0", {}, 0x1234, 0x0011, "", false,
               887),
        device(Subsystem::Hidraw, "Plain Head", "/dev/hidraw1", {}, 0x1234, 0x0002, "", false, 337),
        device(Subsystem::Hidraw, "Old Secure", "/dev/hidraw2", {}, 0x1234, 0x0012, "", false, 856),
        device(Subsystem::Hidraw, "Touchpad", "/dev/hidraw3", {}, 0x06cb, 0x0001, "", false, 12),
        device(Subsystem::Tty, "ttyS0", "/dev/ttyS0", {}, 0, 0, ""),
        device(Subsystem::Tty, "Serial Head", "/dev/ttyUSB0",
               {"/dev/serial/by-id/usb-FTDI_Serial_Head-if00-port0"}, 0, 0, ""),
    };
    const std::string text = listReadersText(devices);

    const char* const expectedLines[] = {
        R"(<Reader name="Reader1" kind="wedge" device="usb:1234:0001:S123" description="Acme &amp; Co &lt;Swipe&gt; &quot;One&quot;"/>)",
        R"(<Reader name="Reader2" kind="hid" format="secure-887" device="usb:1234:0011" description="Secure Head"/>)",
        R"(<Reader name="Reader3" kind="hid" format="plain-337" device="usb:1234:0002" description="Plain Head"/>)",
        R"(<Reader name="Reader4" kind="hid" format="secure-887" device="usb:1234:0012" description="Old Secure"/>)",
        R"(<Reader name="Reader5" kind="hid" format="plain-337" device="usb:06cb:0001" description="Touchpad"/>)",
        R"(<Reader name="Reader6" kind="serial" framing="stx-etx" baud="9600" device="/dev/ttyS0" description="ttyS0"/>)",
        R"(<Reader name="Reader7" kind="serial" framing="stx-etx" baud="9600" device="/dev/serial/by-id/usb-FTDI_Serial_Head-if00-port0" description="Serial Head"/>)",
    };
    for (const char* line : expectedLines)
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n--- in ---\n" << text;

    EXPECT_EQ(text.find("Some Mouse"), std::string::npos) << "no keys: not a wedge reader";
    EXPECT_NE(text.find("1234:0001"), std::string::npos);
    EXPECT_NE(text.find("/dev/input/event5"), std::string::npos);
    EXPECT_NE(text.find("/dev/input/by-id/usb-Acme_Co_Swipe-event-kbd"), std::string::npos);
    EXPECT_NE(text.find("887 bytes"), std::string::npos);
    EXPECT_NE(text.find("12 bytes (not a known card report size"), std::string::npos);

    // Every device attribute it offers parses and finds that very device.
    std::vector<std::string> offered;
    const std::string attribute = "device=\"";
    for (size_t at = text.find(attribute); at != std::string::npos;
         at = text.find(attribute, at + 1)) {
        const size_t start = at + attribute.size();
        offered.push_back(text.substr(start, text.find('"', start) - start));
    }
    ASSERT_EQ(offered.size(), 7u);
    std::vector<AttachedDevice> listed = devices;
    listed.erase(listed.begin() + 1); // the mouse
    for (size_t i = 0; i < offered.size(); ++i) {
        SCOPED_TRACE(offered[i]);
        EXPECT_EQ(matchDevice(parsed(offered[i]), listed), listed[i].node);
    }
}

TEST(ListReadersTest, NothingAttachedSaysSoAndWhy) {
    const std::string text = listReadersText(
        {device(Subsystem::Input, "Power Button", "/dev/input/event0", {}, 0, 0, "", false)});
    EXPECT_NE(text.find("No input devices with keys, HID devices or serial ports were found"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("uaccess"), std::string::npos) << text;
    EXPECT_EQ(text.find("<Reader"), std::string::npos) << text;
}

TEST(ListReadersTest, ASerialThatWouldNotReadBackIsLeftOut) {
    const std::string text = listReadersText(
        {device(Subsystem::Hidraw, "R", "/dev/hidraw0", {}, 0x1234, 0x0002, "A B", false, 337)});
    EXPECT_NE(text.find(R"(device="usb:1234:0002")"), std::string::npos) << text;
    EXPECT_NE(text.find("serial:  A B"), std::string::npos) << text;
}

// A device names itself: its strings may carry escape sequences that would
// retitle or clear the terminal, or bytes that are not text. The list shows
// them as \xNN and keeps readable names, UTF-8 included, as they are.
TEST(ListReadersTest, WhatTheDeviceSaysCannotDriveTheTerminal) {
    struct Case {
        const char* name;
        const char* shown;
    } cases[] = {
        {"Reader\x1b]0;owned\x07", "Reader\\x1b]0;owned\\x07"},
        {"\x1b[2JClear", "\\x1b[2JClear"},
        {"Del\x7f", "Del\\x7f"},
        {"C1 \xc2\x9b"
         "31m",
         "C1 \\xc2\\x9b31m"},
        {"Latin \xff\xfe", "Latin \\xff\\xfe"},
        {"Cut \xe2\x82", "Cut \\xe2\\x82"},
        {"Lesegerät €", "Lesegerät €"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::string text = listReadersText(
            {device(Subsystem::Input, c.name, "/dev/input/event5",
                    {"/dev/input/by-id/usb-x\x1b[0m"}, 0x1234, 0x0001, "S\x1b[1m", true)});
        EXPECT_NE(text.find(std::string("  ") + c.shown + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("    serial:  S\\x1b[1m\n"), std::string::npos) << text;
        EXPECT_NE(text.find("/dev/input/by-id/usb-x\\x1b[0m"), std::string::npos) << text;
        for (const char ch : text) {
            const auto byte = static_cast<unsigned char>(ch);
            EXPECT_TRUE(ch == '\n' || (byte >= 0x20 && byte != 0x7f)) << int(byte);
        }
    }
}
