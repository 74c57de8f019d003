// The control's events, the property switches and the two timers.

#include "ConsoleFixture.h"

#include "ErrorResponseDialog.h"

#include <QAbstractButton>
#include <QTest>
#include <QTimer>

namespace korvane::testing {
namespace {

using console::MainDialog;
using V = std::vector<std::string>;

// Each test starts with the dialog built and the records cleared, so only what its own events
// cause is checked.
class EventsTest : public ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        make();
        clearRecords();
    }
    // Answers the next Error Response dialog: optionally clicks a button
    // (by id), then presses OK or Escape; remembers what it was primed with.
    void answerError(int clickId, bool ok) {
        answerer.answerNextDialog([this, clickId, ok](QDialog& d) {
            // The reference form of dynamic_cast throws std::bad_cast if the next dialog is of
            // another type.
            auto& errorDialog = dynamic_cast<ui::ErrorResponseDialog&>(d);
            // This is read before any click, so it holds the response the dialog was opened with,
            // not the one chosen.
            primedResponses.push_back(errorDialog.response());
            // A clickId of 0 means no click. Buttons are found by an object name equal to their
            // numeric id.
            if (clickId)
                errorDialog.findChild<QAbstractButton*>(QString::number(clickId))->click();
            if (ok) {
                errorDialog.accept();
            } else {
                // The Escape path lets a test check that a clicked choice is still handed back
                // when the dialog is cancelled.
                QTest::keyClick(&errorDialog, Qt::Key_Escape);
            }
        });
    }
    std::vector<int32_t> primedResponses;
};

// 783 is 0x30F. The status is shown in full as 0x0000030F, and the four track lengths come from
// its bytes, lowest first: 0x0F, 0x03, 0x00, 0x00. DataEventEnabled is written again before the
// refresh.
TEST_F(EventsTest, DataEventReArmsRefreshesAndReportsTheLengths) {
    fake.fireDataEvent(783);
    EXPECT_EQ(calls(), V{"Put DataEventEnabled=TRUE(-1)"});
    EXPECT_EQ(refreshes, std::vector<bool>{true});
    EXPECT_EQ(entries(), (V{"OnMsrDataEvent:\t---------have data.",
                            "OnMsrDataEvent:\tDataEvent is received.", "\tStatus :\t0x0000030F",
                            "\tTrack1Data Length:\t0x0F", "\tTrack2Data Length:\t0x03",
                            "\tTrack3Data Length:\t0x00", "\tTrack4Data Length:\t0x00"}));
    // The re-arm comes before the refresh that reads the new data.
    EXPECT_EQ(timeline(), (V{"Put DataEventEnabled=TRUE(-1)", "Refresh"}));
}

TEST_F(EventsTest, DataEventShowsAllFourBytes) {
    // The cast keeps the bit pattern in a signed int. The lowest byte, B3, is reported as Track1
    // and the highest, FE, as Track4, so all four bytes are shown.
    fake.fireDataEvent(static_cast<int32_t>(0xFE01A2B3u));
    const V lines = entries();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2], "\tStatus :\t0xFE01A2B3");
    EXPECT_EQ(lines[3], "\tTrack1Data Length:\t0xB3");
    EXPECT_EQ(lines[6], "\tTrack4Data Length:\t0xFE");
}

// One error scenario: the reporting type set before firing, the event's four arguments, and the
// report text expected after the prefix.
struct ErrorCase {
    const char* name;
    int32_t reportingType, resultCode, extended, locus, response;
    const char* text;
};

class ErrorEventTest : public EventsTest, public ::testing::WithParamInterface<ErrorCase> {};

// The answerer accepts without clicking, so the value handed back must equal the proposed
// response. primedResponses shows the dialog opened with that same value, and one refresh with
// true follows.
TEST_P(ErrorEventTest, ReportsTheEventAndHandsBackTheChoice) {
    const ErrorCase& c = GetParam();
    fake.setLong(dispid::ErrorReportingType, c.reportingType);
    answerError(0, true);
    const int32_t returned = fake.fireErrorEvent(c.resultCode, c.extended, c.locus, c.response);
    EXPECT_EQ(returned, c.response);
    EXPECT_EQ(primedResponses, std::vector<int32_t>{c.response});
    EXPECT_EQ(refreshes, std::vector<bool>{true});
    // The return line names 12 and 13 and falls back to OPOS_ER_RETRY for every other value these
    // cases use.
    EXPECT_EQ(entries(), (V{std::string("OnMsrErrorEvent:\t") + c.text,
                            "OnMsrErrorEvent return:\t\r\n\t\tReturn ErrorResponse = " +
                                std::string(c.response == 12   ? "OPOS_ER_CLEAR"
                                            : c.response == 13 ? "OPOS_ER_CONTINUEINPUT"
                                                               : "OPOS_ER_RETRY")}));
}

// Type 0 opens with "ErrorEvent is received." and gives one extended value. Type 1 gives one line
// per track from the bytes of the extended code. For example, 203 << 8 puts 203 in the second
// byte, so only Track2 shows OPOS_EMSR_PARITY and the zero bytes show OPOS_SUCCESS. Code 106 has
// no name and prints after two spaces. Codes other than 114 print no extended line. The last
// lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Forms, ErrorEventTest,
    ::testing::Values(
        ErrorCase{"CardExtended", 0, 114, 201, 2, 12,
                  "ErrorEvent is received.\r\n\t\tResultCode = OPOS_E_EXTENDED\r\n\t\t"
                  "ResultCodeExtended = OPOS_EMSR_START\r\n\t\tErrorLocus = OPOS_EL_INPUT"
                  "\r\n\t\tErrorResponse = OPOS_ER_CLEAR"},
        ErrorCase{"CardOther", 0, 114, 300, 3, 13,
                  "ErrorEvent is received.\r\n\t\tResultCode = OPOS_E_EXTENDED\r\n\t\t"
                  "ResultCodeExtended = OtherError 300\r\n\t\tErrorLocus = OPOS_EL_INPUT_DATA"
                  "\r\n\t\tErrorResponse = OPOS_ER_CONTINUEINPUT"},
        ErrorCase{"TrackParity", 1, 114, 203 << 8, 2, 12,
                  "\r\n\t\tResultCode = OPOS_E_EXTENDED\r\n\t\tResultCodeExtended = "
                  "\r\n\tTrack1 OPOS_SUCCESS\r\n\tTrack2 OPOS_EMSR_PARITY"
                  "\r\n\tTrack3 OPOS_SUCCESS\r\n\tTrack4 OPOS_SUCCESS"
                  "\r\n\t\tErrorLocus = OPOS_EL_INPUT\r\n\t\tErrorResponse = OPOS_ER_CLEAR"},
        ErrorCase{"TrackOther", 1, 114, static_cast<int32_t>(0xFF00CCCAu), 1, 11,
                  "\r\n\t\tResultCode = OPOS_E_EXTENDED\r\n\t\tResultCodeExtended = "
                  "\r\n\tTrack1 OPOS_EMSR_END\r\n\tTrack2 OPOS_EMSR_LRC"
                  "\r\n\tTrack3 OPOS_SUCCESS\r\n\tTrack4 OtherError 255"
                  "\r\n\t\tErrorLocus = OPOS_EL_INPUT_OUTPUT\r\n\t\tErrorResponse = OPOS_ER_RETRY"},
        ErrorCase{"Illegal", 0, 106, 0, 2, 12,
                  "ErrorEvent is received.\r\n\t\tResultCode =  106\r\n\t\tErrorLocus = "
                  "OPOS_EL_INPUT\r\n\t\tErrorResponse = OPOS_ER_CLEAR"},
        ErrorCase{"Failure", 1, 111, 0, 2, 12,
                  "\r\n\t\tResultCode = OPOS_E_FAILURE\r\n\t\tErrorLocus = OPOS_EL_INPUT"
                  "\r\n\t\tErrorResponse = OPOS_ER_CLEAR"},
        ErrorCase{"Success", 0, 0, 0, 3, 0,
                  "ErrorEvent is received.\r\n\t\tResultCode = OPOS_SUCCESS\r\n\t\tErrorLocus = "
                  "OPOS_EL_INPUT_DATA\r\n\t\tErrorResponse = OPOS_ER_RETRY"}),
    [](const ::testing::TestParamInfo<ErrorCase>& param) { return std::string(param.param.name); });

// Clicking Continue Input and then pressing Escape still hands back 13, not the proposed 12.
TEST_F(EventsTest, ErrorEventHandsBackWhatWasClickedHoweverTheDialogEnds) {
    answerError(ui::ErrorResponseDialog::ContinueInputId, false);
    EXPECT_EQ(fake.fireErrorEvent(114, 201, 2, 12), 13);
    EXPECT_EQ(entries().back(),
              "OnMsrErrorEvent return:\t\r\n\t\tReturn ErrorResponse = OPOS_ER_CONTINUEINPUT");
}

// With reporting type 2, the proposed response comes back unchanged. No dialog opens, no refresh
// runs and nothing is reported.
TEST_F(EventsTest, OtherReportingTypesAreSilent) {
    fake.setLong(dispid::ErrorReportingType, 2);
    EXPECT_EQ(fake.fireErrorEvent(114, 201, 2, 12), 12);
    EXPECT_TRUE(answerer.dialogTypes.isEmpty());
    EXPECT_TRUE(refreshes.empty());
    EXPECT_EQ(dialog->reportText(), "");
}

// 2001 gets a named Data line, while 2005 gets only the "OnStatusUpdate" line. The DirectIO event
// leaves both out-parameters untouched, including a lone surrogate that no UTF-16 conversion could
// carry. Each of the three events refreshes with false, and none writes a property.
TEST_F(EventsTest, StatusUpdateAndDirectIO) {
    fake.fireStatusUpdateEvent(2001);
    fake.fireStatusUpdateEvent(2005);
    int32_t data = 42;
    std::u16string text = u"keep \xD800 me"; // not even valid UTF-16
    fake.fireDirectIOEvent(7, data, text);
    EXPECT_EQ(data, 42);
    EXPECT_EQ(text, u"keep \xD800 me");
    EXPECT_EQ(refreshes, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(entries(),
              (V{"OnStatusUpdate:\t------state.",
                 "OnMsrStatusUpdateEvent:\tStatusUpdateEvent is received.\r\n\t\tData = "
                 "OPOS_SUE_POWER_ONLINE",
                 "OnStatusUpdate:\t------state.",
                 "OnMsrDirectIOEvent:\tDirectIOEvent is received.\r\n\t\tEventNumber = 7"}));
    EXPECT_TRUE(calls().empty());
}

// Inside the first dialog, the status update is handled at once. The second error gets its
// proposal, 13, back without a dialog. The data event and the later status update wait. Clicking
// the button named 1042 makes the outer error hand back 12, reported as OPOS_ER_CLEAR.
TEST_F(EventsTest, EventsDuringAnErrorDialogKeepTheirTurn) {
    int32_t nestedAnswer = -1;
    answerer.answerNextDialog([&](QDialog& d) {
        // Inside the first dialog: a status update (handled at once), a
        // second error and a data event (both after the first error).
        fake.fireStatusUpdateEvent(2002);
        nestedAnswer = fake.fireErrorEvent(111, 0, 3, 13);
        fake.fireDataEvent(0x0102);
        fake.fireStatusUpdateEvent(2003);
        d.findChild<QAbstractButton*>(QStringLiteral("1042"))->click();
        d.accept();
    });
    EXPECT_EQ(fake.fireErrorEvent(114, 202, 2, 13), 12);
    // The deferred error got the control's own proposal back at once.
    EXPECT_EQ(nestedAnswer, 13);
    EXPECT_EQ(answerer.dialogTypes.size(), 1);

    // The waiting events run from a drain posted to the event loop, so this waits until the data
    // event's Status line appears.
    QTRY_COMPARE(entriesNamed({"\tStatus "}).size(), 1u);
    // Each entry is cut at its first ":\t". A track line such as "\tStatus :\t0x…" keeps its
    // leading tab in its name.
    const V names = [&] {
        V out;
        for (const auto& e : entries())
            out.push_back(e.substr(0, e.find(":\t")));
        return out;
    }();
    // The expected order is the first error, the status update handled inside it, and the first
    // error's return. Then come the deferred error with its return, the data event, and the second
    // status update last, in arrival order.
    EXPECT_EQ(names, (V{"OnMsrErrorEvent", "OnStatusUpdate", "OnMsrStatusUpdateEvent",
                        "OnMsrErrorEvent return", "OnMsrErrorEvent", "OnMsrErrorEvent return",
                        "OnMsrDataEvent", "OnMsrDataEvent", "\tStatus ", "\tTrack1Data Length",
                        "\tTrack2Data Length", "\tTrack3Data Length", "\tTrack4Data Length",
                        "OnStatusUpdate", "OnMsrStatusUpdateEvent"}));
    const V errors = entriesNamed({"OnMsrErrorEvent return"});
    EXPECT_EQ(errors, (V{"OnMsrErrorEvent return:\t\r\n\t\tReturn ErrorResponse = OPOS_ER_CLEAR",
                         "OnMsrErrorEvent return:\t\r\n\t\tReturn ErrorResponse = "
                         "OPOS_ER_CONTINUEINPUT"}));
    // 0x0102 gives Track1 the low byte 0x02 and Track2 the next byte 0x01.
    EXPECT_EQ(entriesNamed({"\tTrack2Data Length"}), V{"\tTrack2Data Length:\t0x01"});
}

// One writable property: the page's switch, the dispatch id the fake can fail, the value written,
// the expected trace of the put, and the name used in the report.
struct SwitchCase {
    pages::Switch which;
    control::DispId id;
    int32_t value;
    const char* put;
    const char* reportName;
};

class SwitchTest : public EventsTest, public ::testing::WithParamInterface<SwitchCase> {
protected:
    // As a page writes it: through the dialog as the pages' host.
    int32_t switchProperty(const SwitchCase& c) {
        pages::PageHost& host = *dialog;
        return host.propertySwitch(c.which, c.value);
    }
};

// Three outcomes are checked. A success traces the put and a ResultCode read, refreshes with false
// and reports "Succeeded!". A put result of 101 skips the refresh and is named OPOS_E_CLOSED. 106
// refreshes and is named OPOS_E_ILLEGAL.
TEST_P(SwitchTest, WritesReadsRefreshesAndReports) {
    const SwitchCase& c = GetParam();
    EXPECT_EQ(switchProperty(c), 0);
    // With true, the trace also holds the Get ResultCode that follows the put.
    EXPECT_EQ(calls(true), (V{c.put, "Get ResultCode"}));
    EXPECT_EQ(refreshes, std::vector<bool>{false});
    EXPECT_EQ(entries(), V{std::string(c.reportName) + ":\tSucceeded!"});

    clearRecords();
    // The report log is cleared as well as the records, so entries() holds only this step's line.
    dialog->reportLog().clear();
    fake.setPutResult(c.id, 101);
    EXPECT_EQ(switchProperty(c), 101);
    EXPECT_TRUE(refreshes.empty());
    EXPECT_EQ(entries(),
              V{std::string(c.reportName) + ":\tFailed!\r\n\t\t ErrorCode = OPOS_E_CLOSED"});

    clearRecords();
    dialog->reportLog().clear();
    fake.setPutResult(c.id, 106);
    EXPECT_EQ(switchProperty(c), 106);
    EXPECT_EQ(refreshes, std::vector<bool>{false});
    EXPECT_EQ(entries(),
              V{std::string(c.reportName) + ":\tFailed!\r\n\t\t ErrorCode = OPOS_E_ILLEGAL"});
}

using S = pages::Switch;
// Booleans are traced as TRUE(-1) or FALSE, and the numeric properties as plain numbers.
INSTANTIATE_TEST_SUITE_P(
    All, SwitchTest,
    ::testing::Values(SwitchCase{S::AutoDisable, dispid::AutoDisable, 1, "Put AutoDisable=TRUE(-1)",
                                 "SetAutoDisable"},
                      SwitchCase{S::DeviceEnabled, dispid::DeviceEnabled, 1,
                                 "Put DeviceEnabled=TRUE(-1)", "SetDeviceEnabled"},
                      SwitchCase{S::FreezeEvents, dispid::FreezeEvents, 0, "Put FreezeEvents=FALSE",
                                 "SetFreezeEvents"},
                      SwitchCase{S::DataEventEnabled, dispid::DataEventEnabled, 1,
                                 "Put DataEventEnabled=TRUE(-1)", "SetDataEventEnabled"},
                      SwitchCase{S::DecodeData, dispid::DecodeData, 0, "Put DecodeData=FALSE",
                                 "SetDecodeData"},
                      SwitchCase{S::ParseDecodeData, dispid::ParseDecodeData, 1,
                                 "Put ParseDecodeData=TRUE(-1)", "SetParseDecodeData"},
                      SwitchCase{S::TransmitSentinels, dispid::TransmitSentinels, 1,
                                 "Put TransmitSentinels=TRUE(-1)", "SetTransmitSentinels"},
                      SwitchCase{S::TracksToRead, dispid::TracksToRead, 3, "Put TracksToRead=3",
                                 "SetTracksToRead"},
                      SwitchCase{S::ErrorReportingType, dispid::ErrorReportingType, 1,
                                 "Put ErrorReportingType=1", "SetErrorReportingType"},
                      SwitchCase{S::BinaryConversion, dispid::BinaryConversion, 2,
                                 "Put BinaryConversion=2", "SetBinaryConversion"}));

// Open starts the refresh timer; the shortened interval lets ticks come quickly. Each tick
// refreshes with false, and Close stops the timer.
TEST_F(EventsTest, RefreshTimerRefreshesOnlyWhileOpen) {
    dialog->openCommand();
    QTimer* timer = dialog->refreshTimer();
    ASSERT_TRUE(timer->isActive());
    timer->setInterval(1); // deliver ticks without waiting three seconds
    refreshes.clear();
    QTRY_VERIFY(refreshes.size() >= 2);
    EXPECT_EQ(refreshes[0], false);

    dialog->closeCommand();
    EXPECT_FALSE(timer->isActive());
}

// A version below 1013000 gives one warning after the first show. The watch timer is inactive
// before the show and after the warning, and a repaint, hide and show do not start it again.
TEST_F(EventsTest, VersionWatchWarnsOnceForAnOldControl) {
    fake.setLong(dispid::DeviceControlVersion, 1012000);
    QTimer* watch = dialog->versionWatchTimer();
    EXPECT_FALSE(watch->isActive());
    dialog->show();
    QTRY_COMPARE(answerer.messages.size(), 1);
    EXPECT_EQ(answerer.messages[0],
              "The old DeviceControl Version 1012000 was found.\nHowever, the version 1013000 or "
              "above is requested.\n\n(WARNING:)\nThe old version will cause some functions "
              "error.");
    EXPECT_FALSE(watch->isActive());
    dialog->repaint();
    dialog->hide();
    dialog->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(watch->isActive());
    EXPECT_EQ(answerer.messages.size(), 1);
}

// A current version is read once, with no message, and the watch ends.
TEST_F(EventsTest, VersionWatchIsQuietForACurrentControl) {
    fake.setLong(dispid::DeviceControlVersion, 1013000);
    dialog->show();
    QTRY_COMPARE(calls(true), V{"Get DeviceControlVersion"});
    EXPECT_FALSE(dialog->versionWatchTimer()->isActive());
    EXPECT_TRUE(answerer.messages.isEmpty());
}

} // namespace
} // namespace korvane::testing
