// A serial reader on another machine: ser2net serves its port over TCP, socat
// makes the console's local link to it, and the reader is configured on that
// link as on any port. Real components over the loopback address, the reader
// played on a pseudo-terminal, the console's side through the control object:
// a swipe end to end, the link hung up when ser2net goes away, and the reader
// back when ser2net and the link return.

#include "NetworkLink.h"
#include "SerialTesting.h"

#include "DeviceReaders.h"
#include "DeviceSource.h"
#include "OposTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace korvane::readers::testing {
namespace {

using namespace korvane::opos_codes;
using opos::testing::RecordingSink;
namespace dispid = control::dispid;

const std::string kT1 = "B4111111111111111^TEST/CARD^3012101123400000000";
const std::string kT2 = "4111111111111111=30121011234";
// How long anything may take across the link: two more processes on the
// way, and socat waits half a second after its network side closes.
constexpr int kLinkMs = 5000;

std::string swipe(const std::string& framing) {
    if (framing == "esc-read")
        return "\x1bs\x1b\x01%" + kT1 + "?\x1b\x02;" + kT2 + "?\x1b\x03?\x1c\x1b" + "0";
    return "\x02%" + kT1 + "?;" + kT2 + "?\r\x03";
}

// The reader's machine (the reader on a pseudo-terminal, ser2net serving it),
// the console's machine (socat's link, the control object with a serial
// reader on the link), each in this test's own folder.
struct NetworkSession {
    NetworkSession(const std::string& framing, bool powerNotify)
        : server(reader.slave(), folder.path().toStdString()),
          link(QDir(folder.path()).filePath(QStringLiteral("reader-link")).toStdString()) {
        opos::testing::useTestLockDirectory();
        ReaderCatalog catalog = opos::testing::builtinCatalog();
        catalog.devices.push_back({"Remote",
                                   "serial",
                                   "",
                                   link.path(),
                                   {{"framing", framing}, {"powerNotify", powerNotify ? "1" : "0"}},
                                   "services.xml",
                                   2,
                                   ""});
        made = opos::createMsrControl(std::move(catalog), opos::deviceKinds());
        control = std::move(made.control);
        control->setEventSink(&sink);
        msr = std::make_unique<control::COPOSMSR1>(control.get());
    }
    ~NetworkSession() {
        // The console lets go before the link and the server end.
        msr->Close();
        link.stop();
        server.stop();
    }

    // The next bytes the reader heard, in order (waits for them, up to a bound).
    std::string heard(size_t count) {
        while (m_heard.size() < count) {
            const std::string more = reader.receive(count - m_heard.size(), kLinkMs);
            if (more.empty())
                break;
            m_heard += more;
        }
        std::string next = m_heard.substr(0, count);
        m_heard.erase(0, next.size());
        return next;
    }
    // What the console sent the reader: the next command (ESC and a letter).
    std::string commandHeard() { return heard(2); }
    // ser2net has opened and set up the reader's port: what the reader sends
    // now reaches the link (before, ser2net's setting up may discard it).
    bool served() { return heard(std::strlen(SerialServer::kOpened)) == SerialServer::kOpened; }
    bool held() const { return made.devices->current() && made.devices->current()->isHeld(); }
    bool waitUntilHeld(bool wanted) {
        return waitFor([&] { return held() == wanted; }, kLinkMs);
    }
    // "data", "error" and status codes ("2004"), in the order they came.
    std::vector<std::string> eventNames() const {
        std::vector<std::string> names;
        for (const opos::testing::RecordedEvent& e : sink.events) {
            if (e.id == dispid::DataEvent)
                names.push_back("data");
            else if (e.id == dispid::ErrorEvent)
                names.push_back("error");
            else if (e.id == dispid::StatusUpdateEvent)
                names.push_back(std::to_string(e.longs.at(0)));
        }
        return names;
    }
    // The reader swipes the test card; its data event arrives with its tracks.
    void swipeAndRead(const std::string& framing) {
        const size_t before = sink.events.size();
        ASSERT_TRUE(reader.send(swipe(framing)));
        ASSERT_TRUE(waitFor(
            [&] {
                return sink.events.size() > before && sink.events.back().id == dispid::DataEvent;
            },
            kLinkMs))
            << ::testing::PrintToString(eventNames()) << "; held " << held() << ", last raw \""
            << made.devices->current()->lastRawText() << "\", problem \""
            << made.devices->current()->deviceProblem() << "\"";
        EXPECT_EQ(msr->GetTrack1Data(), kT1);
        EXPECT_EQ(msr->GetTrack2Data(), kT2);
        EXPECT_EQ(msr->GetAccountNumber(), "4111111111111111");
        msr->SetDataEventEnabled(true);
        if (framing == "esc-read") {
            EXPECT_EQ(commandHeard(), "\x1br") << "armed again for the next card";
        }
    }

    QTemporaryDir folder;
    korvane::test::PseudoTerminal reader;
    SerialServer server;
    LocalLink link;
    RecordingSink sink;
    opos::MsrControl made;
    std::unique_ptr<control::ControlObject> control;
    std::unique_ptr<control::COPOSMSR1> msr;

private:
    std::string m_heard;
};

struct LinkCase {
    const char* framing;
    bool powerNotify;
    // How the tester brings the reader back: by nothing (it returns with its
    // link, still enabled) or by enabling it again, having tried while the
    // link was down.
    bool reenable;
    std::vector<std::string> events;
};

void PrintTo(const LinkCase& c, std::ostream* out) {
    *out << c.framing << (c.powerNotify ? " with PowerNotify" : " without PowerNotify")
         << (c.reenable ? ", enabled again" : ", back by itself");
}

class SerialOverNetwork : public ::testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override {
        const std::string problem = networkCommandsProblem();
        ASSERT_EQ(problem, "");
    }
};

TEST_P(SerialOverNetwork, SwipeHangUpAndReturn) {
    const LinkCase& c = GetParam();
    const bool escRead = std::string(c.framing) == "esc-read";
    NetworkSession s(c.framing, c.powerNotify);
    ASSERT_TRUE(s.folder.isValid());
    ASSERT_TRUE(s.reader.ok());
    ASSERT_EQ(s.server.start(), "");
    ASSERT_EQ(s.link.start(s.server.port()), "");
    ASSERT_TRUE(s.served());

    ASSERT_EQ(s.msr->Open("Remote"), OPOS_SUCCESS);
    ASSERT_EQ(s.msr->Claim(1000), OPOS_SUCCESS);
    s.msr->SetDeviceEnabled(true);
    ASSERT_EQ(s.msr->GetResultCode(), OPOS_SUCCESS) << s.made.devices->current()->deviceProblem();
    s.msr->SetDataEventEnabled(true);
    ASSERT_TRUE(s.held());
    // A reader driven by commands hears them across the network.
    if (escRead) {
        EXPECT_EQ(s.commandHeard(), "\x1br");
    }
    s.swipeAndRead(c.framing);

    // The reader's machine goes away: the link hangs up, the reader is offline
    // and lets go of the port it held.
    const std::string node = s.made.devices->current()->deviceNode();
    ASSERT_EQ(descriptorsOpenOn(node), 1);
    s.server.stop();
    ASSERT_TRUE(s.waitUntilHeld(false));
    EXPECT_TRUE(s.link.waitUntilGone(kLinkMs)) << "socat ends with its connection";
    settle(100);
    EXPECT_EQ(descriptorsOpenOn(node), 0);
    EXPECT_EQ(s.msr->GetPowerState(), c.powerNotify ? OPOS_PS_OFF_OFFLINE : OPOS_PS_UNKNOWN);
    EXPECT_TRUE(s.msr->GetDeviceEnabled()) << "the host's state is kept for the return";
    EXPECT_EQ(s.msr->CheckHealth(OPOS_CH_INTERNAL), OPOS_E_OFFLINE);
    EXPECT_NE(s.msr->GetCheckHealthText().find("is unplugged"), std::string::npos)
        << s.msr->GetCheckHealthText();
    if (c.reenable) {
        s.msr->SetDeviceEnabled(false);
        s.msr->SetDeviceEnabled(true);
        EXPECT_EQ(s.msr->GetResultCode(), OPOS_E_NOHARDWARE) << "nothing to enable yet";
        EXPECT_FALSE(s.msr->GetDeviceEnabled());
    }

    // It comes back: ser2net on the same port, socat making the link again
    // (to a new pseudo-terminal). The claimed reader takes the link when it
    // appears, reads again if it was left enabled, and says it is online.
    ASSERT_EQ(s.server.restart(), "");
    ASSERT_EQ(s.link.start(s.server.port()), "");
    ASSERT_TRUE(s.served());
    ASSERT_TRUE(s.waitUntilHeld(true)) << s.made.devices->current()->deviceProblem();
    if (c.reenable) {
        EXPECT_FALSE(s.msr->GetDeviceEnabled());
        s.msr->SetDeviceEnabled(true);
        ASSERT_EQ(s.msr->GetResultCode(), OPOS_SUCCESS);
    }
    if (escRead) {
        EXPECT_EQ(s.commandHeard(), "\x1br") << "armed again on the new link";
    }
    s.swipeAndRead(c.framing);
    EXPECT_EQ(s.eventNames(), c.events);
    EXPECT_EQ(s.msr->GetPowerState(), c.powerNotify ? OPOS_PS_ONLINE : OPOS_PS_UNKNOWN);
    EXPECT_EQ(s.msr->CheckHealth(OPOS_CH_INTERNAL), OPOS_SUCCESS) << s.msr->GetCheckHealthText();
}

INSTANTIATE_TEST_SUITE_P(
    EachFraming, SerialOverNetwork,
    ::testing::Values(LinkCase{"stx-etx", true, false, {"2001", "data", "2004", "2001", "data"}},
                      LinkCase{"stx-etx", false, false, {"data", "data"}},
                      LinkCase{"esc-read", true, true, {"2001", "data", "2004", "2001", "data"}},
                      LinkCase{"esc-read", false, false, {"data", "data"}}),
    [](const ::testing::TestParamInfo<LinkCase>& row) {
        std::string name = row.param.framing;
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name + (row.param.powerNotify ? "PowerNotify" : "Silent") +
               (row.param.reenable ? "Reenabled" : "BackByItself");
    });

} // namespace
} // namespace korvane::readers::testing

int main(int argc, char** argv) {
    // Debian installs ser2net in sbin, which a user's PATH often leaves out.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (path + ":/usr/local/sbin:/usr/sbin:/sbin").c_str(), 1);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
