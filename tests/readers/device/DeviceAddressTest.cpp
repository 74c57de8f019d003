#include "DeviceAddress.h"

#include <gtest/gtest.h>

using korvane::readers::DeviceAddress;

TEST(DeviceAddressTest, GoodTextParsesAndWritesBack) {
    struct Case {
        const char* text;
        DeviceAddress::Kind kind;
        const char* path;
        uint16_t vendor, product;
        const char* serial;
        const char* written;
    };
    const Case cases[] = {
        {"replay", DeviceAddress::Kind::Replay, "", 0, 0, "", "replay"},
        {"/dev/hidraw3", DeviceAddress::Kind::Path, "/dev/hidraw3", 0, 0, "", "/dev/hidraw3"},
        {"/dev/input/by-id/usb-Reader-event-kbd", DeviceAddress::Kind::Path,
         "/dev/input/by-id/usb-Reader-event-kbd", 0, 0, "",
         "/dev/input/by-id/usb-Reader-event-kbd"},
        {"usb:0801:0002", DeviceAddress::Kind::Usb, "", 0x0801, 0x0002, "", "usb:0801:0002"},
        {"usb:ABCD:eF01", DeviceAddress::Kind::Usb, "", 0xabcd, 0xef01, "", "usb:abcd:ef01"},
        {"usb:1:2", DeviceAddress::Kind::Usb, "", 1, 2, "", "usb:0001:0002"},
        {"usb:0801:0002:B0123", DeviceAddress::Kind::Usb, "", 0x0801, 0x0002, "B0123",
         "usb:0801:0002:B0123"},
        // The serial is the rest of the text, colons and all.
        {"usb:0801:0002:a:b", DeviceAddress::Kind::Usb, "", 0x0801, 0x0002, "a:b",
         "usb:0801:0002:a:b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto wanted = DeviceAddress::parse(c.text, error);
        ASSERT_TRUE(wanted.has_value()) << error;
        EXPECT_EQ(wanted->kind, c.kind);
        EXPECT_EQ(wanted->path, c.path);
        EXPECT_EQ(wanted->vendor, c.vendor);
        EXPECT_EQ(wanted->product, c.product);
        EXPECT_EQ(wanted->serial, c.serial);
        EXPECT_EQ(wanted->text(), c.written);
        std::string again;
        EXPECT_EQ(DeviceAddress::parse(wanted->text(), again), wanted);
    }
}

TEST(DeviceAddressTest, BadTextIsRefusedWithTheTextQuoted) {
    const char* const bad[] = {
        "",
        "Replay",
        "REPLAY",
        "dev/hidraw0",
        "hidraw0",
        "usb:",
        "usb:0801",
        "usb:0801:",
        "usb::0002",
        "usb:12345:0002",
        "usb:0801:00021",
        "usb:08g1:0002",
        "usb:0801:0002:",
        "usb:+801:0002",
        "usb: 801:0002",
        "USB:0801:0002",
        "usb0801:0002",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(DeviceAddress::parse(text, error).has_value());
        EXPECT_NE(error.find("\"" + std::string(text) + "\""), std::string::npos) << error;
        EXPECT_NE(error.find("usb:VVVV:PPPP"), std::string::npos) << error;
    }
}
