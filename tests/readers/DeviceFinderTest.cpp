// Finding real readers with the real kinds: each kind tells which attached
// devices look like its readers (from the facts udev would give), paths are
// located through their links, and --list-readers lists what the kinds
// recognised, each with a services line that pastes back and finds it.

#include "ControlFactory.h"
#include "DeviceMatch.h"
#include "ReaderListing.h"
#include "UdevDevices.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <map>
#include <unistd.h>

using namespace korvane::readers;

namespace {

// What udev would say of one device node.
struct FakeFacts : DeviceFacts {
    std::string nodePath;
    std::map<std::string, std::string> properties, attributes, parentAttributes, files;
    std::map<std::string, std::string> ancestors; // "subsystem/KEY" -> value
    bool driver = false;

    std::string node() const override { return nodePath; }
    static std::string at(const std::map<std::string, std::string>& m, const std::string& key) {
        const auto it = m.find(key);
        return it == m.end() ? std::string() : it->second;
    }
    std::string property(const char* key) const override { return at(properties, key); }
    std::string attribute(const char* key) const override { return at(attributes, key); }
    std::string parentAttribute(const char* key) const override {
        return at(parentAttributes, key);
    }
    bool parentHasDriver() const override { return driver; }
    std::string ancestorProperty(const char* subsystem, const char* key) const override {
        return at(ancestors, std::string(subsystem) + "/" + key);
    }
    std::string sysfsFile(const char* relative) const override { return at(files, relative); }
};

const DeviceKinds& kinds() {
    static const DeviceKinds all = korvane::opos::deviceKinds();
    return all;
}

const DeviceKind& kindNamed(const std::string& name) {
    for (const auto& kind : kinds()) {
        if (kind->name() == name)
            return *kind;
    }
    throw std::runtime_error("no kind " + name);
}

struct Usb {
    Usb(uint16_t v = 0, uint16_t p = 0, std::string s = {})
        : vendor(v), product(p), serial(std::move(s)) {}
    uint16_t vendor, product;
    std::string serial;
};

// The device as the finder would describe it, or nothing when its kind does
// not recognise it.
std::optional<AttachedDevice> seen(const std::string& kind, const FakeFacts& facts,
                                   std::string productName, Usb usb = {},
                                   std::vector<std::string> links = {}) {
    AttachedDevice d;
    d.kind = kind;
    d.node = facts.nodePath;
    d.links = std::move(links);
    if (!kindNamed(kind).recognise(facts, d))
        return std::nullopt;
    if (d.name.empty())
        d.name = std::move(productName);
    d.vendor = usb.vendor;
    d.product = usb.product;
    d.serial = usb.serial;
    return d;
}

FakeFacts keyboard(const std::string& node, const std::string& name, bool keys) {
    FakeFacts f;
    f.nodePath = node;
    f.parentAttributes = {{"name", name}, {"capabilities/key", keys ? "10000 0 0 fffe" : "0"}};
    return f;
}

// A descriptor with one input report of that many bytes.
std::string descriptorOf(int bytes) {
    std::string d("\x06\x00\xff\x09\x01\xa1\x01\x75\x08", 9);
    d += '\x96';
    d += static_cast<char>(bytes & 0xff);
    d += static_cast<char>(bytes >> 8);
    d += "\x81\x02\xc0";
    return d;
}

FakeFacts hidraw(const std::string& node, const std::string& name, int reportBytes) {
    FakeFacts f;
    f.nodePath = node;
    f.ancestors = {{"hid/HID_NAME", name}};
    f.files = {{"device/report_descriptor", descriptorOf(reportBytes)}};
    return f;
}

FakeFacts port(const std::string& node, const std::string& model, bool driver = true) {
    FakeFacts f;
    f.nodePath = node;
    f.driver = driver;
    f.properties = {{"ID_MODEL_FROM_DATABASE", model}};
    return f;
}

DeviceAddress parsed(const std::string& text) {
    std::string error;
    auto wanted = DeviceAddress::parse(text, error);
    EXPECT_TRUE(wanted.has_value()) << error;
    return wanted.value_or(DeviceAddress{});
}

} // namespace

TEST(KindsRecognise, OnlyWhatLooksLikeTheirReaders) {
    EXPECT_TRUE(seen("wedge", keyboard("/dev/input/event5", "Swipe", true), ""));
    EXPECT_FALSE(seen("wedge", keyboard("/dev/input/event6", "Mouse", false), ""));
    EXPECT_FALSE(seen("wedge", keyboard("/dev/input/mouse0", "Swipe", true), "")) << "no events";
    EXPECT_TRUE(seen("hid", hidraw("/dev/hidraw0", "Head", 337), ""));
    EXPECT_TRUE(seen("serial", port("/dev/ttyUSB0", "Adapter"), ""));
    EXPECT_FALSE(seen("serial", port("/dev/tty1", "", false), "")) << "a console: no driver";
    FakeFacts emptySlot = port("/dev/ttyS3", "");
    emptySlot.attributes = {{"type", "0"}};
    EXPECT_FALSE(seen("serial", emptySlot, "")) << "a UART slot with no chip";
}

// The HID kind suggests the format by the report size, its ID byte included.
TEST(KindsRecognise, HidFormatFromTheReportSize) {
    struct Case {
        int bytes;
        const char* format;
        const char* report;
    } cases[] = {
        {337, "plain-337", "337 bytes"},
        {338, "plain-337", "338 bytes"},
        {856, "secure-887", "856 bytes"},
        {887, "secure-887", "887 bytes"},
        {888, "secure-887", "888 bytes"},
        {12, "plain-337", "12 bytes (not a known card report size; format guessed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto d = seen("hid", hidraw("/dev/hidraw0", "Head", c.bytes), "");
        ASSERT_TRUE(d);
        EXPECT_EQ(d->suggestedAttributes, std::string("format=\"") + c.format + "\"");
        ASSERT_EQ(d->details.size(), 1u);
        EXPECT_EQ(d->details[0].second, c.report);
    }
}

TEST(LocateDevice, PathsResolveThroughLinksWhetherUdevKnowsThemOrNot) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("korvane-locate-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto node = dir / "fake-node";
    std::fclose(std::fopen(node.c_str(), "w"));
    const auto link = dir / "by-id-link";
    std::filesystem::create_symlink(node, link);

    const DeviceKind& hid = kindNamed("hid");
    EXPECT_EQ(locateDevice(parsed(node.string()), hid), node.string());
    EXPECT_EQ(locateDevice(parsed(link.string()), hid), node.string());
    EXPECT_EQ(locateDevice(parsed((dir / "missing").string()), hid), std::nullopt);
    EXPECT_EQ(locateDevice(parsed("replay"), hid), std::nullopt);
    std::filesystem::remove_all(dir);
}

TEST(AttachedDevices, EnumeratesWithoutFaultingWhateverTheMachineHas) {
    for (const auto& kind : kinds()) {
        for (const AttachedDevice& d : attachedDevices(*kind)) {
            EXPECT_EQ(d.kind, kind->name());
            EXPECT_EQ(d.node.rfind("/dev/", 0), 0u) << d.node;
            EXPECT_FALSE(d.name.empty()) << d.node;
        }
    }
}

TEST(HotplugMonitor, StartsOrSaysItCannot) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    std::vector<std::string> subsystems;
    for (const auto& kind : kinds())
        subsystems.push_back(kind->subsystem());
    HotplugMonitor monitor(subsystems);
    // Netlink may be closed in a sandbox; either answer is fine, no crash.
    SUCCEED() << "watching: " << monitor.isWatching();
}

TEST(ListReaders, EachDeviceWithALineThatPastesBack) {
    std::vector<std::optional<AttachedDevice>> all = {
        seen("wedge", keyboard("/dev/input/event5", "Acme & Co <Swipe> \"One\"", true), "",
             {0x1234, 0x0001, "S123"},
             {"/dev/input/by-path/pci-0000:00:14.0-usb-0:2:1.0-event-kbd",
              "/dev/input/by-id/usb-Acme_Co_Swipe-event-kbd"}),
        seen("wedge", keyboard("/dev/input/event6", "Some Mouse", false), "", {0x046d, 0xc077}),
        seen("hid", hidraw("/dev/hidraw0", "Secure Head", 887), "", {0x1234, 0x0011}),
        seen("hid", hidraw("/dev/hidraw1", "Plain Head", 337), "", {0x1234, 0x0002}),
        seen("hid", hidraw("/dev/hidraw2", "Old Secure", 856), "", {0x1234, 0x0012}),
        seen("hid", hidraw("/dev/hidraw3", "Touchpad", 12), "", {0x06cb, 0x0001}),
        seen("serial", port("/dev/ttyS0", ""), "ttyS0"),
        seen("serial", port("/dev/ttyUSB0", "Serial Head"), "", {},
             {"/dev/serial/by-id/usb-FTDI_Serial_Head-if00-port0"}),
    };
    std::vector<AttachedDevice> devices;
    for (auto& d : all) {
        if (d)
            devices.push_back(*d);
    }
    ASSERT_EQ(devices.size(), 7u) << "the mouse has no keys: not a wedge reader";
    const std::string text = listReadersText(devices, kinds());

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

    EXPECT_NE(text.find("1234:0001"), std::string::npos);
    EXPECT_NE(text.find("/dev/input/event5"), std::string::npos);
    EXPECT_NE(text.find("/dev/input/by-id/usb-Acme_Co_Swipe-event-kbd"), std::string::npos);
    EXPECT_NE(text.find("    report:  887 bytes\n"), std::string::npos);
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
    for (size_t i = 0; i < offered.size(); ++i) {
        SCOPED_TRACE(offered[i]);
        EXPECT_EQ(matchDevice(parsed(offered[i]), devices), devices[i].node);
    }
}

TEST(ListReaders, NothingAttachedSaysSoAndWhy) {
    const std::string text = listReadersText({}, kinds());
    EXPECT_NE(text.find("No input devices with keys, HID devices or serial ports were found"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("uaccess"), std::string::npos) << text;
    EXPECT_EQ(text.find("<Reader"), std::string::npos) << text;
}

TEST(ListReaders, ASerialThatWouldNotReadBackIsLeftOut) {
    const auto d = seen("hid", hidraw("/dev/hidraw0", "R", 337), "", {0x1234, 0x0002, "A B"});
    ASSERT_TRUE(d);
    const std::string text = listReadersText({*d}, kinds());
    EXPECT_NE(text.find(R"(device="usb:1234:0002")"), std::string::npos) << text;
    EXPECT_NE(text.find("serial:  A B"), std::string::npos) << text;
}

// A device names itself: its strings may carry escape sequences that would
// retitle or clear the terminal, or bytes that are not text. The list shows
// them as \xNN and keeps readable names, UTF-8 included, as they are.
TEST(ListReaders, WhatTheDeviceSaysCannotDriveTheTerminal) {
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
        const auto d = seen("wedge", keyboard("/dev/input/event5", c.name, true), "",
                            {0x1234, 0x0001, "S\x1b[1m"}, {"/dev/input/by-id/usb-x\x1b[0m"});
        ASSERT_TRUE(d);
        const std::string text = listReadersText({*d}, kinds());
        EXPECT_NE(text.find(std::string("  ") + c.shown + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("    serial:  S\\x1b[1m\n"), std::string::npos) << text;
        EXPECT_NE(text.find("/dev/input/by-id/usb-x\\x1b[0m"), std::string::npos) << text;
        for (const char ch : text) {
            const auto byte = static_cast<unsigned char>(ch);
            EXPECT_TRUE(ch == '\n' || (byte >= 0x20 && byte != 0x7f)) << int(byte);
        }
    }
}
