// A serial reader behind the control object, on a pseudo-terminal: the whole
// path from bytes on the line to the application's events, through the real
// port, for both framings, and the line hung up while enabled.

#include "COPOSMSR1.h"
#include "ControlFactory.h"
#include "DeviceReaders.h"
#include "DeviceSource.h"
#include "OposCodes.h"
#include "ReaderCatalog.h"
#include "SerialTesting.h"

#include <QTemporaryDir>

#include <vector>

namespace korvane::readers::testing {
namespace {

using namespace korvane::opos_codes;
namespace dispid = control::dispid;

struct Events : control::EventSink {
    void onEvent(control::DispId id, control::Args& params) override {
        ids.push_back(id);
        firstLong.push_back(params.empty() ? 0 : params[0].toLong());
    }
    std::vector<control::DispId> ids;
    std::vector<int32_t> firstLong;
};

// The control object with one serial reader on the terminal's slave side.
struct SerialSession {
    explicit SerialSession(const std::string& framing) {
        setenv("KORVANE_LOCK_DIR", locks.path().toLocal8Bit().constData(), 1);
        ReaderCatalog catalog;
        catalog.readers = builtinReaders();
        catalog.devices.push_back({"Counter",
                                   "serial",
                                   "",
                                   terminal.slave(),
                                   {{"framing", framing}, {"powerNotify", "1"}},
                                   "services.xml",
                                   2,
                                   ""});
        made = opos::createMsrControl(std::move(catalog), opos::deviceKinds());
        control = std::move(made.control);
        control->setEventSink(&events);
        msr = std::make_unique<control::COPOSMSR1>(control.get());
    }
    bool ready() {
        return msr->Open("Counter") == OPOS_SUCCESS && msr->Claim(0) == OPOS_SUCCESS &&
               (msr->SetDeviceEnabled(true), msr->GetResultCode() == OPOS_SUCCESS);
    }
    bool waitForEvents(size_t count) {
        return waitFor([&] { return events.ids.size() >= count; });
    }

    QTemporaryDir locks;
    PseudoTerminal terminal;
    Events events;
    opos::MsrControl made;
    std::unique_ptr<control::ControlObject> control;
    std::unique_ptr<control::COPOSMSR1> msr;
};

const std::string kTrack1 = "%B4111111111111111^TEST/CARD^3012101123400000000?";
const std::string kTrack2 = ";4111111111111111=30121011234?";

TEST(SerialReaderControl, StxEtxFramesBecomeDataEventsAndAHangUpGoesOffline) {
    SerialSession s("stx-etx");
    ASSERT_TRUE(s.terminal.ok());
    ASSERT_TRUE(s.ready());
    ASSERT_TRUE(s.waitForEvents(1)); // power online
    s.msr->SetDataEventEnabled(true);

    // Garbage, then one frame in two pieces.
    s.terminal.send("\x7f\x02" + kTrack1.substr(0, 20));
    s.terminal.send(kTrack1.substr(20) + kTrack2 + "\r\x03");
    ASSERT_TRUE(s.waitForEvents(2));
    EXPECT_EQ(s.events.ids[1], dispid::DataEvent);
    EXPECT_EQ(s.msr->GetTrack2Data(), "4111111111111111=30121011234");
    EXPECT_EQ(s.msr->GetSurname(), "TEST");

    // CheckHealth looks at the port it holds.
    EXPECT_EQ(s.msr->CheckHealth(OPOS_CH_INTERNAL), OPOS_SUCCESS);
    EXPECT_NE(s.msr->GetCheckHealthText().find("serial reader on " + s.terminal.slave() +
                                                " held, still the device"),
              std::string::npos)
        << s.msr->GetCheckHealthText();
    EXPECT_EQ(s.msr->CheckHealth(OPOS_CH_EXTERNAL), OPOS_SUCCESS);
    EXPECT_NE(s.msr->GetCheckHealthText().find("port settings 9600 8N1 as configured"),
              std::string::npos)
        << s.msr->GetCheckHealthText();

    s.terminal.hangUp();
    ASSERT_TRUE(s.waitForEvents(3));
    EXPECT_EQ(s.events.ids[2], dispid::StatusUpdateEvent);
    EXPECT_EQ(s.events.firstLong[2], OPOS_SUE_POWER_OFF_OFFLINE);
    EXPECT_EQ(s.msr->GetPowerState(), OPOS_PS_OFF_OFFLINE);
    EXPECT_FALSE(s.made.devices->current()->isHeld());

    // A reader that is gone fails every level, and says why.
    for (const int32_t level : {OPOS_CH_INTERNAL, OPOS_CH_EXTERNAL}) {
        EXPECT_EQ(s.msr->CheckHealth(level), OPOS_E_OFFLINE);
        EXPECT_NE(s.msr->GetCheckHealthText().find("Failed: the serial reader"),
                  std::string::npos)
            << s.msr->GetCheckHealthText();
        EXPECT_NE(s.msr->GetCheckHealthText().find("is unplugged"), std::string::npos);
    }
}

TEST(SerialReaderControl, EscReadIsArmedOnEnableAfterEachCardAndResetOnDisable) {
    SerialSession s("esc-read");
    ASSERT_TRUE(s.terminal.ok());
    ASSERT_TRUE(s.ready());
    EXPECT_EQ(s.terminal.receive(2), "\x1br");
    s.msr->SetDataEventEnabled(true);

    s.terminal.send(std::string("\x1bs\x1b\x01") + kTrack1 + "\x1b\x02" + kTrack2 + "\x1b\x03" +
                    "?\x1c\x1b" + "0");
    ASSERT_TRUE(s.waitForEvents(2));
    EXPECT_EQ(s.events.ids[1], dispid::DataEvent);
    EXPECT_EQ(s.msr->GetAccountNumber(), "4111111111111111");
    EXPECT_EQ(s.terminal.receive(2), "\x1br") << "armed again for the next card";

    // The external check asks the reader for its communication test, and reads again after.
    s.terminal.send("\x1by");
    EXPECT_EQ(s.msr->CheckHealth(OPOS_CH_EXTERNAL), OPOS_SUCCESS) << s.msr->GetCheckHealthText();
    EXPECT_NE(s.msr->GetCheckHealthText().find("the reader answered its communication test"),
              std::string::npos);
    EXPECT_EQ(s.terminal.receive(6), "\x1b"
                                     "a\x1b"
                                     "e\x1b"
                                     "r");
    EXPECT_EQ(s.msr->CheckHealth(OPOS_CH_EXTERNAL), OPOS_E_FAILURE) << "no answer this time";
    EXPECT_NE(s.msr->GetCheckHealthText().find("did not answer its communication test"),
              std::string::npos)
        << s.msr->GetCheckHealthText();
    EXPECT_EQ(s.terminal.receive(6), "\x1b"
                                     "a\x1b"
                                     "e\x1b"
                                     "r");

    s.msr->SetDeviceEnabled(false);
    EXPECT_EQ(s.terminal.receive(2), "\x1b"
                                     "a");
}

// Release and Close while enabled owe the reader its reset as Disable does:
// it is written before the port closes.
TEST(SerialReaderControl, EscReadIsResetBeforeThePortClosesOnReleaseAndClose) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "Close" : "Release");
        SerialSession s("esc-read");
        ASSERT_TRUE(s.terminal.ok());
        ASSERT_TRUE(s.ready());
        EXPECT_EQ(s.terminal.receive(2), "\x1br");
        EXPECT_EQ(close ? s.msr->Close() : s.msr->Release(), OPOS_SUCCESS);
        EXPECT_EQ(s.terminal.receive(2), "\x1b"
                                         "a");
    }
}

} // namespace
} // namespace korvane::readers::testing

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
