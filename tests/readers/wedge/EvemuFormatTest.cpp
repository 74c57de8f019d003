// evemu recordings: what the writer writes parses back to the same inputs,
// and every malformed line is named with its number.
#include "EvemuFormat.h"

#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include <string>

using namespace korvane::readers;

namespace {

const char* kHeader = "# EVEMU 1.3\n"
                      "N: Reader\n"
                      "I: 0003 1234 5671 0110\n";

} // namespace

TEST(EvemuFormat, WrittenRecordingParsesBack) {
    const EvemuFormat format;
    DeviceIdentity device;
    device.name = "Card\nReader \"X\"";
    device.node = "/dev/input/event7";
    device.physical = "usb-0000:00:14.0-2/input0";
    device.bus = 0x0003;
    device.vendor = 0x1234;
    device.product = 0xabcd;
    device.version = 0x0110;

    const int64_t start = 5'000'000'123;
    std::vector<RawInput> inputs;
    auto add = [&](int64_t t, uint16_t type, uint16_t code, int32_t value) {
        RawInput in;
        in.timeUs = t;
        in.type = type;
        in.code = code;
        in.value = value;
        inputs.push_back(in);
    };
    add(start, EV_MSC, MSC_SCAN, 458792);
    add(start, EV_KEY, KEY_A, 1);
    add(start, EV_SYN, SYN_REPORT, 0);
    add(start + 999'999, EV_KEY, KEY_A, 0);
    add(start + 1'000'000, EV_SYN, SYN_DROPPED, 0);
    add(start + 61'000'001, EV_REL, REL_X, -12);
    add(start + 61'000'001, 0xffff, 0xffff, 2147483647);

    std::string text = format.header(device);
    for (const RawInput& in : inputs)
        text += format.line(in, start);
    EXPECT_NE(text.find("E: 0.999999 0001 001e 0000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("E: 61.000001 0002 0000 -012\n"), std::string::npos) << text;

    std::string error;
    const auto recording = format.parse(text, error);
    ASSERT_TRUE(recording) << error;
    EXPECT_EQ(recording->device.name, "Card Reader \"X\"");
    EXPECT_EQ(recording->device.bus, 0x0003);
    EXPECT_EQ(recording->device.vendor, 0x1234);
    EXPECT_EQ(recording->device.product, 0xabcd);
    EXPECT_EQ(recording->device.version, 0x0110);
    ASSERT_EQ(recording->inputs.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        RawInput expected = inputs[i];
        expected.timeUs -= start;
        EXPECT_EQ(recording->inputs[i], expected) << "input " << i;
    }
}

TEST(EvemuFormat, ReadsWhatEvemuRecordWrites) {
    const std::string text =
        "# EVEMU 1.3\n"
        "# Kernel: 6.1.0\n"
        "# Input device name: \"Reader\"\n"
        "N: Mag Reader  \n"
        "I: 0003 1234 5672 0111\n"
        "P: 00 00 00 00 00 00 00 00\n"
        "B: 00 13 00 12 00 00 00 00 00\n"
        "B: 01 fe ff ff ff ff ff ff ff\n"
        "A: 00 0 255 0 0 0\n"
        "L: 00 0\n"
        "S: 01 1\n"
        "################################\n"
        "#      Waiting for events      #\n"
        "################################\n"
        "E: 0.000000 0004 0004 458792\t# EV_MSC / MSC_SCAN 458792\n"
        "E: 0.000000 0001 002a 0001\t# EV_KEY / KEY_LEFTSHIFT 1\n"
        "E: 0.000000 0000 0000 0000\t# ------------ SYN_REPORT (0) ---------- +0ms\r\n"
        "E: 0.008123 0001 002A 0000\n";
    std::string error;
    const auto recording = EvemuFormat().parse(text, error);
    ASSERT_TRUE(recording) << error;
    EXPECT_EQ(recording->device.name, "Mag Reader");
    ASSERT_EQ(recording->inputs.size(), 4u);
    EXPECT_EQ(recording->inputs[1].code, KEY_LEFTSHIFT);
    EXPECT_EQ(recording->inputs[3].timeUs, 8123);
    EXPECT_EQ(recording->inputs[3].value, 0);
}

TEST(EvemuFormat, NamesTheBadLine) {
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "line 1: no device header"},
        {"# only a comment\n", "line 1: no device header"},
        {"N: x\n", "line 1: no device header"},
        {"E: 0.000000 0001 001e 0001\n", "line 1: an event before the N: and I: lines"},
        {std::string(kHeader) + "E: 0.000000 0001 001e\n", "line 4: expected E:"},
        {std::string(kHeader) + "E: 0.000000 0001 001e 0001 5\n", "line 4: expected E:"},
        {std::string(kHeader) + "E: 0.00000 0001 001e 0001\n", "line 4: bad time"},
        {std::string(kHeader) + "E: 0.0000001 0001 001e 0001\n", "line 4: bad time"},
        {std::string(kHeader) + "E: .000001 0001 001e 0001\n", "line 4: bad time"},
        {std::string(kHeader) + "E: 99999999999.000000 0001 001e 0001\n", "line 4: bad time"},
        {std::string(kHeader) + "E: -1.000000 0001 001e 0001\n", "line 4: bad time"},
        {std::string(kHeader) + "E: 0.000000 00001 001e 0001\n", "line 4: bad event type"},
        {std::string(kHeader) + "E: 0.000000 0001 00g1 0001\n", "line 4: bad event type"},
        {std::string(kHeader) + "E: 0.000000 0001 001e 2147483648\n", "line 4: bad value"},
        {std::string(kHeader) + "E: 0.000000 0001 001e 1x\n", "line 4: bad value"},
        {std::string(kHeader) + "E: 1.000000 0001 001e 1\nE: 0.999999 0001 001e 0\n",
         "line 5: time goes backwards"},
        {std::string(kHeader) + "E: 0.000000 0001 001e 1\nN: again\n",
         "line 5: a header line among the events"},
        {std::string(kHeader) + "N: again\n", "line 4: a second N: line"},
        {std::string(kHeader) + "I: 0003 0001 0002 0003\n", "line 4: a second I: line"},
        {"N: x\nI: 0003 0001 0002\n", "line 2: expected I:"},
        {"N: x\nI: 0003 0001 0002 12345\n", "line 2: expected I:"},
        {std::string(kHeader) + "B: 01\n", "line 4: expected B:"},
        {std::string(kHeader) + "B: 01 fff\n", "line 4: expected B:"},
        {std::string(kHeader) + "P: 00 00 00 00 00 00 00 00 00\n", "line 4: expected P:"},
        {std::string(kHeader) + "A: 00 0 255\n", "line 4: expected A:"},
        {std::string(kHeader) + "L: 00\n", "line 4: expected L:"},
        {std::string(kHeader) + "X: 00\n", "line 4: unknown line \"X:\""},
        {std::string(kHeader) + "hello\n", "line 4: not an evemu line"},
        {std::string(kHeader) + " E: 0.000000 0001 001e 0001\n", "line 4: not an evemu line"},
        {std::string(kHeader) + "E: 0.000000 0001 001e 0001 " + std::string(5000, ' ') + "\n",
         "line 4: longer than 4096"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 200));
        std::string error;
        EXPECT_FALSE(EvemuFormat().parse(c.text, error));
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}
