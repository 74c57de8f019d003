// Real readers on kernel-shaped devices: the wedge (evdev), HID (hidraw) and
// serial readers found through udev, opened, read and followed through
// hot-plug by the real channels, behind the control object as the console
// uses it. The devices are emulated (umockdev), so this runs on any machine.

#include "GrabShim.h"
#include "KernelTestbed.h"

#include "DeviceMatch.h"
#include "DeviceSource.h"
#include "OposTestSupport.h"
#include "ReaderListing.h"
#include "SystemDeps.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
// (tracks 1 and 2, then Enter), stamped from `startSeconds` on.
std::string swipeEvents(double startSeconds = 10.0) {
    std::ifstream in(KORVANE_WEDGE_RECORDINGS "/us_enter.evemu");
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("E: ", 0) != 0)
            continue;
        std::istringstream words(line.substr(3));
        double time = 0;
        std::string type, code, value;
        words >> time >> type >> code >> value;
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%.6f", time + startSeconds);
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
    for (const char* framing : {"stx-etx", "esc-read"}) {
        std::map<std::string, std::string> settings = power;
        settings["framing"] = framing;
        catalog.devices.push_back({std::string("Serial-") + framing, "serial", "",
                                   "usb:0403:6001:AB12CD", settings, "services.xml", 5, ""});
    }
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
    // What arrived, as "data", "error" and status codes ("2004").
    std::vector<std::string> eventNames() const {
        std::vector<std::string> names;
        for (const RecordedEvent& e : sink.events) {
            if (e.id == dispid::DataEvent)
                names.push_back("data");
            else if (e.id == dispid::ErrorEvent)
                names.push_back("error " + std::to_string(e.longs.at(1)));
            else if (e.id == dispid::StatusUpdateEvent)
                names.push_back(std::to_string(e.longs.at(0)));
        }
        return names;
    }
    bool waitUntilHeld(bool held) {
        return QTest::qWaitFor([&] { return made.devices->current()->isHeld() == held; }, 3000);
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
    const readers::DeviceKinds kinds = deviceKinds();
    auto kind = [&kinds](const char* name) -> const readers::DeviceKind& {
        for (const auto& k : kinds)
            if (k->name() == name)
                return *k;
        throw std::runtime_error(name);
    };
    auto locate = [](const char* text, const readers::DeviceKind& of) {
        std::string error;
        const auto address = DeviceAddress::parse(text, error);
        EXPECT_TRUE(address) << error;
        return readers::locateDevice(*address, of).value_or("(absent)");
    };
    const auto& wedge = kind("wedge");
    const auto& hid = kind("hid");
    const auto& serial = kind("serial");
    EXPECT_EQ(locate("usb:1d50:6aa1", wedge), "/dev/input/event7");
    EXPECT_EQ(locate("usb:1D50:6AA1:SN0042", wedge), "/dev/input/event7");
    EXPECT_EQ(locate("usb:1d50:6aa1:OTHER", wedge), "(absent)");
    EXPECT_EQ(locate("usb:1d50:6aa2", hid), "/dev/hidraw3");
    EXPECT_EQ(locate("usb:0403:6001", serial), "/dev/ttyUSB0");
    EXPECT_EQ(locate("usb:1d50:6aa2", wedge), "(absent)");
    EXPECT_EQ(locate(KernelTestbed::keyboardLink(kWedge).c_str(), wedge), "/dev/input/event7");
    EXPECT_EQ(locate(KernelTestbed::serialLink(kSerial).c_str(), serial), "/dev/ttyUSB0");
    EXPECT_EQ(locate("/dev/input/by-id/usb-Other-event-kbd", wedge), "(absent)");

    std::vector<readers::AttachedDevice> all;
    for (const auto& k : kinds)
        for (auto& device : readers::attachedDevices(*k))
            all.push_back(device);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].links, std::vector<std::string>{KernelTestbed::keyboardLink(kWedge)});
    EXPECT_EQ(all[1].details,
              (std::vector<std::pair<std::string, std::string>>{{"report", "337 bytes"}}));
    EXPECT_EQ(all[2].links, std::vector<std::string>{KernelTestbed::serialLink(kSerial)});
    EXPECT_EQ(readers::listAttachedReaders(kinds),
              R"(Input devices with keys (keyboard-wedge readers, kind="wedge"):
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
    s.start("Wedge");
    s.bed.sendEvents(node, swipeEvents());
    ASSERT_TRUE(s.waitForEvents(1));
    EXPECT_EQ(s.sink.events[0].id, dispid::DataEvent);
    EXPECT_EQ(s.msr.GetTrack1Data(), kT1);
    EXPECT_EQ(s.msr.GetTrack2Data(), kT2);
}

TEST_F(KernelReader, KeysTypedBeforeEnableAreDropped) {
    KernelSession s;
    s.bed.addKeyboard(7, kWedge, 3);
    // Typed while claimed but not enabled (a person at the keyboard, or a swipe
    // nobody asked for), then the card after Enable.
    ASSERT_EQ(s.msr.Open("Wedge"), OPOS_SUCCESS);
    ASSERT_EQ(s.msr.Claim(1000), OPOS_SUCCESS);
    s.bed.sendEvents("/dev/input/event7", "E: 5.100000 0001 0002 0001\n"
                                          "E: 5.100000 0000 0000 0000\n"
                                          "E: 5.104000 0001 0002 0000\n"
                                          "E: 5.104000 0000 0000 0000\n");
    QTest::qWait(100);
    s.msr.SetDeviceEnabled(true);
    s.msr.SetDataEventEnabled(true);
    s.bed.sendEvents("/dev/input/event7", swipeEvents());
    ASSERT_TRUE(s.waitForEvents(1));
    EXPECT_EQ(s.eventNames(), std::vector<std::string>{"data"});
    EXPECT_EQ(s.msr.GetTrack1Data(), kT1) << "no '1' from before Enable in front of the track";
}

// Another program (an input remapper, a second console) has grabbed the
// keyboard: Claim waits its timeout and gives up; once that program lets go,
// Claim takes the reader.
TEST_F(KernelReader, AWedgeGrabbedByAnotherProgramCannotBeClaimed) {
    KernelSession s;
    s.bed.addKeyboard(7, kWedge, 3);
    ASSERT_EQ(s.msr.Open("Wedge"), OPOS_SUCCESS);
    struct HeldElsewhere {
        HeldElsewhere() { readers::testing::setGrabHeldElsewhere(true); }
        ~HeldElsewhere() { readers::testing::setGrabHeldElsewhere(false); }
    };
    {
        HeldElsewhere other;
        EXPECT_EQ(s.msr.Claim(200), OPOS_E_TIMEOUT);
        EXPECT_FALSE(s.made.devices->current()->isHeld());
    }
    EXPECT_EQ(s.msr.Claim(200), OPOS_SUCCESS);
    EXPECT_TRUE(s.made.devices->current()->isHeld());
}

// A key down when the keyboard is grabbed would stay down for the desktop:
// the grab waits for the keys to come up, but not for ever.
TEST_F(KernelReader, TheGrabWaitsForHeldKeysToComeUp) {
    using readers::testing::lastGrabUs;
    using readers::testing::monotonicNowUs;
    constexpr int kLeftShift = 42;
    constexpr int kReleaseAfterMs = 150;
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "the key comes up" : "the key stays down");
        KernelSession s;
        s.bed.addKeyboard(7, kWedge, 3, {kLeftShift});
        ASSERT_EQ(s.msr.Open("Wedge"), OPOS_SUCCESS);
        const int64_t startUs = monotonicNowUs();
        if (released)
            s.bed.sendEventsAfter("/dev/input/event7",
                                  "E: 0.000000 0001 002a 0000\nE: 0.000000 0000 0000 0000\n",
                                  kReleaseAfterMs);
        ASSERT_EQ(s.msr.Claim(3000), OPOS_SUCCESS);
        const int64_t claimedUs = monotonicNowUs();
        EXPECT_GE(lastGrabUs() - startUs, kReleaseAfterMs * 1000) << "grabbed with the key down";
        EXPECT_LT(claimedUs - startUs, 2'000'000) << "a key held for good stops no Claim";
    }
}

// A key held long enough for the kernel to repeat it: a reader never means a
// repeat, so the swipe reads as it was typed.
TEST_F(KernelReader, KeyRepeatAddsNothingToASwipe) {
    KernelSession s;
    s.bed.addKeyboard(7, kWedge, 3);
    std::istringstream lines(swipeEvents());
    std::string events, line;
    bool repeated = false;
    while (std::getline(lines, line)) {
        events += line + "\n";
        std::istringstream words(line.substr(3));
        std::string time, type, code, value;
        words >> time >> type >> code >> value;
        // After the first press of a key that types (not a shift), three
        // repeats of it, each with its SYN.
        if (!repeated && type == "0001" && std::stoi(value) == 1 && code != "002a" &&
            code != "0036") {
            repeated = true;
            for (int i = 0; i < 3; ++i)
                events += "E: " + time + " 0001 " + code + " 0002\nE: " + time + " 0000 0000 0000\n";
        }
    }
    ASSERT_TRUE(repeated);
    s.start("Wedge");
    s.bed.sendEvents("/dev/input/event7", events);
    ASSERT_TRUE(s.waitForEvents(1));
    EXPECT_EQ(s.eventNames(), std::vector<std::string>{"data"});
    EXPECT_EQ(s.msr.GetTrack1Data(), kT1);
    EXPECT_EQ(s.msr.GetTrack2Data(), kT2);
}

TEST_F(KernelReader, ASwipeCutBySynDroppedIsNotDelivered) {
    KernelSession s;
    s.bed.addKeyboard(7, kWedge, 3);
    // The kernel's buffer overflowed in the middle of the first swipe: what
    // came before the SYN_DROPPED cannot be trusted; the next swipe can.
    std::string events = swipeEvents(10.0);
    const size_t middle = events.find("E: 10.1");
    ASSERT_NE(middle, std::string::npos);
    events.insert(middle, "E: 10.099000 0000 0003 0000\n");
    s.start("Wedge");
    s.bed.sendEvents("/dev/input/event7", events + swipeEvents(20.0));
    ASSERT_TRUE(s.waitForEvents(1, 4000));
    // Let the second swipe arrive too, with data events re-armed.
    s.msr.SetDataEventEnabled(true);
    (void)QTest::qWaitFor([&] { return s.sink.events.size() >= 2; }, 3000);
    ASSERT_FALSE(s.eventNames().empty());
    EXPECT_EQ(s.eventNames().back(), "data");
    EXPECT_EQ(s.msr.GetTrack1Data(), kT1);
    EXPECT_EQ(s.msr.GetTrack2Data(), kT2);
}

TEST_F(KernelReader, HidReportBecomesADataEventAndAWrongSizeAnError) {
    KernelSession s;
    const std::string node = "/dev/hidraw3";
    s.bed.addHidraw(3, kHid, readers::testing::plainCardReaderDescriptor(), 4);
    s.start("Hid");
    ASSERT_TRUE(s.waitUntilHeld(true));
    s.bed.send(node, readers::testing::plainCardReport("%" + kT1 + "?", ";" + kT2 + "?", ""));
    ASSERT_TRUE(s.waitForEvents(1));
    EXPECT_EQ(s.eventNames(), std::vector<std::string>{"data"});
    EXPECT_EQ(s.msr.GetTrack2Data(), kT2);

    s.msr.SetDataEventEnabled(true);
    s.bed.send(node, std::string(100, 'x'));
    ASSERT_TRUE(s.waitForEvents(2));
    EXPECT_EQ(s.sink.events[1].id, dispid::ErrorEvent);
}

// A reader that numbers its reports: hidraw hands each one out behind its ID
// byte. The finder counts that byte from the descriptor in sysfs, the health
// check from the one the open node gives (HIDIOCGRDESC), and the report reads
// as one without it.
TEST_F(KernelReader, AHidReportIdIsCountedAndDropped) {
    KernelSession s;
    const std::string node = "/dev/hidraw3";
    s.bed.addHidraw(3, kHid, readers::testing::plainCardReaderDescriptor(1), 4);
    std::vector<readers::AttachedDevice> listed;
    for (const auto& kind : deviceKinds())
        if (kind->name() == "hid")
            listed = readers::attachedDevices(*kind);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].details,
              (std::vector<std::pair<std::string, std::string>>{{"report", "338 bytes"}}));

    s.start("Hid");
    ASSERT_TRUE(s.waitUntilHeld(true));
    EXPECT_EQ(s.msr.CheckHealth(OPOS_CH_EXTERNAL), OPOS_SUCCESS);
    const std::string health = s.msr.GetCheckHealthText();
    EXPECT_NE(health.find("input reports up to 338 bytes"), std::string::npos) << health;

    s.bed.send(node, "\x01" + readers::testing::plainCardReport("%" + kT1 + "?", ";" + kT2 + "?",
                                                                ""));
    ASSERT_TRUE(s.waitForEvents(1));
    EXPECT_EQ(s.eventNames(), std::vector<std::string>{"data"});
    EXPECT_EQ(s.msr.GetTrack1Data(), kT1);
    EXPECT_EQ(s.msr.GetTrack2Data(), kT2);
}

TEST_F(KernelReader, AHidReaderLockedByAnotherProgramCannotBeClaimed) {
    KernelSession s;
    s.bed.addHidraw(3, kHid, readers::testing::plainCardReaderDescriptor(), 4);
    const int other = ::open("/dev/hidraw3", O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(s.msr.Open("Hid"), OPOS_SUCCESS);
    EXPECT_EQ(s.msr.Claim(200), OPOS_E_TIMEOUT);
    ::close(other);
    EXPECT_EQ(s.msr.Claim(200), OPOS_SUCCESS);
}

TEST_F(KernelReader, SerialFrameBecomesADataEvent) {
    KernelSession s;
    s.bed.addSerialPort(0, kSerial, 5);
    s.start("Serial-stx-etx");
    ASSERT_TRUE(s.waitUntilHeld(true));
    s.bed.send("/dev/ttyUSB0", "\x02%" + kT1 + "?;" + kT2 + "?\r\x03");
    ASSERT_TRUE(s.waitForEvents(1));
    EXPECT_EQ(s.eventNames(), std::vector<std::string>{"data"});
    EXPECT_EQ(s.msr.GetTrack1Data(), kT1);
    EXPECT_EQ(s.msr.GetTrack2Data(), kT2);
    EXPECT_EQ(s.bed.received("/dev/ttyUSB0"), "") << "a reader that sends by itself is never asked";
}

// A command-driven reader: armed with ESC r on Enable and after each answer,
// reset with ESC a on Disable, and nothing else on the wire.
TEST_F(KernelReader, EscReadDialogueByteForByte) {
    KernelSession s;
    const std::string node = "/dev/ttyUSB0";
    s.bed.addSerialPort(0, kSerial, 5);
    std::string wire;
    auto waitForWire = [&](const std::string& expected) {
        return QTest::qWaitFor(
            [&] {
                wire += s.bed.received(node);
                return wire.size() >= expected.size();
            },
            3000);
    };
    s.start("Serial-esc-read");
    ASSERT_TRUE(waitForWire("\x1br"));
    EXPECT_EQ(wire, "\x1br");

    wire.clear();
    s.bed.send(node, "\x1bs\x1b\x01%" + kT1 + "?\x1b\x02;" + kT2 + "?\x1b\x03?\x1c\x1b" + "0");
    ASSERT_TRUE(s.waitForEvents(1));
    EXPECT_EQ(s.eventNames(), std::vector<std::string>{"data"});
    EXPECT_EQ(s.msr.GetTrack2Data(), kT2);
    ASSERT_TRUE(waitForWire("\x1br"));
    EXPECT_EQ(wire, "\x1br") << "armed again for the next card";

    wire.clear();
    s.msr.SetDeviceEnabled(false);
    ASSERT_TRUE(waitForWire("\x1b"
                            "a"));
    EXPECT_EQ(wire, "\x1b"
                    "a");
}

// A node this user may not read: Enable fails as for a missing device, and
// the reason says how to get access, once. Root reads every node, so as root
// the test runs itself again as an unprivileged user.
class KernelPermission : public KernelReader, public ::testing::WithParamInterface<const char*> {};

TEST_P(KernelPermission, AnUnreadableNodeSaysHowToGetAccessOnce) {
    const std::string reader = GetParam();
    if (::geteuid() == 0) {
        for (const char* tool : {"setpriv", "umockdev-wrapper"}) {
            const QString why = korvane::testing::unlistedCommand(
                korvane::testing::projectSystemDeps(), QStringLiteral("readers"),
                QString::fromLatin1(tool));
            ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        }
        // A copy the other user can reach wherever the build folder is.
        QTemporaryDir reachable;
        ASSERT_TRUE(reachable.isValid());
        const QString copy = reachable.filePath(QStringLiteral("readers_kernel_test"));
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        ASSERT_EQ(::chmod(QFile::encodeName(reachable.path()).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(copy).constData(), 0755), 0);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LD_PRELOAD"));
        QProcess self;
        self.setProcessEnvironment(env);
        self.setProcessChannelMode(QProcess::MergedChannels);
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        self.start(QStringLiteral("setpriv"),
                   {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                    QStringLiteral("--clear-groups"), QStringLiteral("--"),
                    QStringLiteral("umockdev-wrapper"), copy,
                    QStringLiteral("--gtest_filter=%1.%2")
                        .arg(QString::fromUtf8(test->test_suite_name()),
                             QString::fromUtf8(test->name()))});
        ASSERT_TRUE(self.waitForFinished(30000));
        EXPECT_EQ(self.exitCode(), 0) << self.readAll().toStdString();
        return;
    }
    KernelSession s;
    std::string node;
    if (reader == "Wedge") {
        s.bed.addKeyboard(7, kWedge, 3);
        node = "/dev/input/event7";
    } else if (reader == "Hid") {
        s.bed.addHidraw(3, kHid, readers::testing::plainCardReaderDescriptor(), 4);
        node = "/dev/hidraw3";
    } else {
        s.bed.addSerialPort(0, kSerial, 5);
        node = "/dev/ttyUSB0";
    }
    s.bed.makeUnreadable(node);
    ASSERT_EQ(s.msr.Open(reader.c_str()), OPOS_SUCCESS);
    // Claimed as an absent reader is, to be taken once it can be read.
    ASSERT_EQ(s.msr.Claim(200), OPOS_SUCCESS);
    s.msr.SetDeviceEnabled(true);
    EXPECT_EQ(s.msr.GetResultCode(), OPOS_E_NOHARDWARE);
    EXPECT_FALSE(s.msr.GetDeviceEnabled());
    const std::string problem = s.made.devices->current()->deviceProblem();
    EXPECT_NE(problem.find(node), std::string::npos) << problem;
    // The readers are named after their kinds: "Hid" is of kind "hid".
    std::string lower = reader;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string hint;
    for (const auto& kind : deviceKinds()) {
        if (lower.rfind(kind->name(), 0) == 0)
            hint = kind->permissionHint();
    }
    ASSERT_FALSE(hint.empty());
    size_t times = 0;
    for (size_t at = problem.find(hint); at != std::string::npos; at = problem.find(hint, at + 1))
        ++times;
    EXPECT_EQ(times, 1u) << problem;
}

INSTANTIATE_TEST_SUITE_P(EachKind, KernelPermission,
                         ::testing::Values("Wedge", "Hid", "Serial-stx-etx"),
                         [](const ::testing::TestParamInfo<const char*>& row) {
                             std::string name = row.param;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

// Unplugged while enabled, plugged back into another port and so on another
// node (as the kernel often numbers it): power is reported only while PowerNotify is on, and the
// reader is held and read again after the plug.
struct HotplugCase {
    const char* reader;
    bool powerNotify;
    std::vector<std::string> events;
};

void PrintTo(const HotplugCase& c, std::ostream* out) {
    *out << c.reader << (c.powerNotify ? " with PowerNotify" : " without PowerNotify");
}

class KernelHotplug : public KernelReader, public ::testing::WithParamInterface<HotplugCase> {};

TEST_P(KernelHotplug, UnplugAndPlugOnANewNode) {
    const HotplugCase& c = GetParam();
    const std::string kind = c.reader;
    KernelSession s(c.powerNotify);
    const std::string descriptor = readers::testing::plainCardReaderDescriptor();
    const std::string report =
        readers::testing::plainCardReport("%" + kT1 + "?", ";" + kT2 + "?", "");
    const std::string frame = "\x02%" + kT1 + "?;" + kT2 + "?\r\x03";
    const std::string first = kind == "Wedge" ? s.bed.addKeyboard(7, kWedge, 3)
                              : kind == "Hid" ? s.bed.addHidraw(3, kHid, descriptor, 4)
                                              : s.bed.addSerialPort(0, kSerial, 5);
    s.start(c.reader);
    ASSERT_TRUE(s.waitUntilHeld(true));
    QTest::qWait(100);

    s.bed.unplug(first);
    ASSERT_TRUE(s.waitUntilHeld(false));
    EXPECT_EQ(s.msr.GetPowerState(), c.powerNotify ? OPOS_PS_OFF_OFFLINE : OPOS_PS_UNKNOWN);

    std::string second;
    if (kind == "Wedge") {
        second = s.bed.addKeyboard(9, kWedge, 6);
    } else if (kind == "Hid") {
        second = s.bed.addHidraw(5, kHid, descriptor, 7);
    } else {
        second = s.bed.addSerialPort(1, kSerial, 8);
    }
    s.bed.announce(second);
    ASSERT_TRUE(s.waitUntilHeld(true));
    if (kind == "Wedge")
        s.bed.sendEvents("/dev/input/event9", swipeEvents());
    else if (kind == "Hid")
        s.bed.send("/dev/hidraw5", report);
    else if (kind != "Wedge")
        s.bed.send("/dev/ttyUSB1", frame);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !s.eventNames().empty() && s.eventNames().back() == "data"; }, 3000));
    EXPECT_EQ(s.eventNames(), c.events);
    EXPECT_EQ(s.msr.GetTrack2Data(), kT2);
    EXPECT_TRUE(s.msr.GetDeviceEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, KernelHotplug,
    ::testing::Values(HotplugCase{"Wedge", true, {"2001", "2004", "2001", "data"}},
                      HotplugCase{"Wedge", false, {"data"}},
                      HotplugCase{"Hid", true, {"2001", "2004", "2001", "data"}},
                      HotplugCase{"Hid", false, {"data"}},
                      HotplugCase{"Serial-stx-etx", true, {"2001", "2004", "2001", "data"}},
                      HotplugCase{"Serial-stx-etx", false, {"data"}}),
    [](const ::testing::TestParamInfo<HotplugCase>& row) {
        std::string name = row.param.reader;
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name + (row.param.powerNotify ? "PowerNotify" : "Silent");
    });

} // namespace
} // namespace korvane::opos::testing
