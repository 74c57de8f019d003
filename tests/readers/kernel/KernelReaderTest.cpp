// Real readers on kernel-shaped devices: the wedge (evdev), HID (hidraw) and
// serial readers found through udev, opened, read and followed through
// hot-plug by the real channels, behind the control object as the console
// uses it. The devices are emulated (umockdev), so this runs on any machine.

#include "KernelTestbed.h"

#include "DeviceLocator.h"
#include "OposTestSupport.h"

#include <QFile>

#include <fstream>
#include <sstream>

namespace korvane::opos::testing {
namespace {

using readers::testing::KernelTestbed;
using readers::testing::UsbIds;

const UsbIds kWedge{0x1d50, 0x6aa1, "SN0042", "Test Card Reader"};
const UsbIds kHid{0x1d50, 0x6aa2, "", "Test HID Reader"};
const UsbIds kSerial{0x0403, 0x6001, "AB12CD", "Test Serial Reader"};

const std::string kT1 = "B4111111111111111^TEST/CARD^3012101123400000000";
const std::string kT2 = "4111111111111111=30121011234";

// The key events of a recorded keyboard-wedge swipe of the first test card
// (tracks 1 and 2, then Enter), moved to start `delaySeconds` after the node
// is opened; the emulated node plays events timed from its open.
std::string swipeEvents(double delaySeconds) {
    std::ifstream in(KORVANE_WEDGE_RECORDINGS "/us_enter.evemu");
    std::ostringstream out;
    out << "E: 0.000000 0000 0000 0000\n";
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("E: ", 0) != 0)
            continue;
        std::istringstream words(line.substr(3));
        double time = 0;
        std::string type, code, value;
        words >> time >> type >> code >> value;
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%.6f", time + delaySeconds);
        out << "E: " << stamp << " " << type << " " << code << " " << value << "\n";
    }
    return out.str();
}

// The built-in readers plus a wedge and a HID reader configured by their USB
// ids, as a services file would give them, with the real kinds behind them.
MsrControl makeControl(bool powerNotify) {
    useTestLockDirectory();
    readers::ReaderCatalog catalog = builtinCatalog();
    std::map<std::string, std::string> power;
    if (powerNotify)
        power["powerNotify"] = "1";
    catalog.devices.push_back(
        {"Wedge", "wedge", "", "usb:1d50:6aa1:SN0042", power, "services.xml", 3, ""});
    catalog.devices.push_back({"Hid", "hid", "", "usb:1d50:6aa2", power, "services.xml", 4, ""});
    return createMsrControl(std::move(catalog), deviceKinds());
}

struct KernelSession {
    explicit KernelSession(bool powerNotify = false) : made(makeControl(powerNotify)) {
        control->setEventSink(&sink);
    }
    bool waitForEvents(size_t count, int ms = 3000) {
        return QTest::qWaitFor([&] { return sink.events.size() >= count; }, ms);
    }
    // Open, Claim and Enable with data events on.
    void start(const char* name) {
        ASSERT_EQ(msr.Open(name), OPOS_SUCCESS);
        ASSERT_EQ(msr.Claim(1000), OPOS_SUCCESS);
        msr.SetDeviceEnabled(true);
        ASSERT_EQ(msr.GetResultCode(), OPOS_SUCCESS);
        msr.SetDataEventEnabled(true);
    }
    std::vector<DispId> eventIds() const {
        std::vector<DispId> ids;
        for (const RecordedEvent& e : sink.events)
            ids.push_back(e.id);
        return ids;
    }

    KernelTestbed bed;
    RecordingSink sink;
    MsrControl made;
    std::unique_ptr<control::ControlObject> control = std::move(made.control);
    control::COPOSMSR1 msr{control.get()};
};

class KernelReader : public ::testing::Test {
protected:
    void SetUp() override {
        if (!KernelTestbed::active())
            GTEST_FAIL() << "run under umockdev-wrapper (ctest does)";
    }
};

TEST_F(KernelReader, FindsEachKindByUsbIdsAndLinks) {
    KernelTestbed bed;
    bed.addKeyboard(7, kWedge, 3);
    bed.addHidraw(3, kHid, readers::testing::plainCardReaderDescriptor(), 4);
    bed.addSerialPort(0, kSerial, 5);

    using readers::DeviceAddress;
    using readers::Subsystem;
    auto locate = [](const char* text, Subsystem subsystem) {
        std::string error;
        const auto address = DeviceAddress::parse(text, error);
        EXPECT_TRUE(address) << error;
        return readers::locateDevice(*address, subsystem).value_or("(absent)");
    };
    EXPECT_EQ(locate("usb:1d50:6aa1", Subsystem::Input), "/dev/input/event7");
    EXPECT_EQ(locate("usb:1D50:6AA1:SN0042", Subsystem::Input), "/dev/input/event7");
    EXPECT_EQ(locate("usb:1d50:6aa1:OTHER", Subsystem::Input), "(absent)");
    EXPECT_EQ(locate("usb:1d50:6aa2", Subsystem::Hidraw), "/dev/hidraw3");
    EXPECT_EQ(locate("usb:0403:6001", Subsystem::Tty), "/dev/ttyUSB0");
    EXPECT_EQ(locate("usb:1d50:6aa2", Subsystem::Input), "(absent)");

    std::vector<readers::AttachedDevice> all;
    for (const Subsystem s : {Subsystem::Input, Subsystem::Hidraw, Subsystem::Tty})
        for (auto& device : readers::attachedDevices(s))
            all.push_back(device);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].links, std::vector<std::string>{KernelTestbed::keyboardLink(kWedge)});
    EXPECT_EQ(all[1].reportSize, 337);
    EXPECT_EQ(all[2].links, std::vector<std::string>{KernelTestbed::serialLink(kSerial)});
    EXPECT_EQ(readers::listReadersText(all), R"(Input devices with keys (keyboard-wedge readers, kind="wedge"):
  Test Card Reader
    usb id:  1d50:6aa1
    serial:  SN0042
    node:    /dev/input/event7
    by-id:   /dev/input/by-id/usb-Test_Card_Reader_SN0042-event-kbd
    <Reader name="Reader1" kind="wedge" device="usb:1d50:6aa1:SN0042" description="Test Card Reader"/>

HID devices (kind="hid"):
  Test HID Reader
    usb id:  1d50:6aa2
    node:    /dev/hidraw3
    report:  337 bytes
    <Reader name="Reader2" kind="hid" format="plain-337" device="usb:1d50:6aa2" description="Test HID Reader"/>

Serial ports (kind="serial"):
  Test Serial Reader
    usb id:  0403:6001
    serial:  AB12CD
    node:    /dev/ttyUSB0
    by-id:   /dev/serial/by-id/usb-Test_Serial_Reader_AB12CD-if00-port0
    <Reader name="Reader3" kind="serial" framing="stx-etx" baud="9600" device="usb:0403:6001:AB12CD" description="Test Serial Reader"/>

Paste a <Reader .../> line into the services file; names are suggestions.
Nodes that this user cannot read need the udev rule
70-korvane-card-readers.rules, or read access to /dev/input/event*,
/dev/hidraw* and the serial port.
)");
}

TEST_F(KernelReader, WedgeSwipeBecomesADataEvent) {
    KernelSession s;
    const std::string node = "/dev/input/event7";
    s.bed.addKeyboard(7, kWedge, 3);
    s.bed.loadEvents(node, swipeEvents(0.5));
    s.start("Wedge");
    ASSERT_TRUE(s.waitForEvents(1));
    EXPECT_EQ(s.sink.events[0].id, dispid::DataEvent);
    EXPECT_EQ(s.msr.GetTrack1Data(), kT1);
    EXPECT_EQ(s.msr.GetTrack2Data(), kT2);
}

} // namespace
} // namespace korvane::opos::testing
