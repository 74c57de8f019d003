// The call trace in the console: what it records, and that recording changes
// nothing the console or its control sees.

#include "ConsoleFixture.h"

#include <QCoreApplication>

namespace korvane::testing {
namespace {

using console::MainDialog;
using V = std::vector<std::string>;

class CallsTest : public ConsoleFixture {
protected:
    struct Seen {
        V hooked;    // the console's calls, as the test hook saw them
        V objectSaw; // what reached the control object
        std::string report;
        int32_t errorResponse = 0;
        size_t atStart = 0; // calls made while the dialog was built
    };

    // One session on a fresh control, traced or not.
    Seen session(bool traced) {
        dialog.reset();
        fake = FakeControl();
        fake.setLong(dispid::DeviceControlVersion, 1013000);
        fake.setLong(dispid::ErrorReportingType, 2); // answered without a dialog
        fake.setPutResult(dispid::DeviceEnabled, 106);
        fake.setMethodResult(dispid::Claim, 0);
        trace.clear();
        MainDialog& d = make();
        const size_t atStart = fake.calls().size();
        if (traced)
            d.callTrace().hold();
        d.openCommand();
        d.claimCommand();
        d.control().SetDeviceEnabled(true);
        fake.fireDataEvent(0);
        fake.fireStatusUpdateEvent(11);
        Seen seen;
        seen.atStart = atStart;
        seen.errorResponse = fake.fireErrorEvent(114, 201, 2, 12);
        QCoreApplication::processEvents(); // deferred event handling
        d.clearInputCommand();
        d.releaseCommand();
        d.closeCommand();
        for (const auto& r : trace)
            if (r.id != kRefreshMarker)
                seen.hooked.push_back(describeCall(r));
        for (const auto& c : fake.calls())
            seen.objectSaw.push_back(describeCall({c.id, c.kind, c.args, {}}));
        seen.report = d.reportText();
        return seen;
    }
};

TEST_F(CallsTest, RecordingChangesNothingTheConsoleSeesAndAddsOnlyTheCodeReads) {
    const Seen plain = session(false);
    EXPECT_EQ(dialog->callTrace().size(), 0u) << "nobody held it";
    const Seen traced = session(true);
    const control::CallTrace& calls = dialog->callTrace();

    EXPECT_EQ(traced.hooked, plain.hooked);
    EXPECT_EQ(traced.report, plain.report);
    EXPECT_EQ(traced.errorResponse, plain.errorResponse);

    // The object saw the same calls, plus the two code reads right after each
    // put and method, and one trace entry per call.
    V withoutCodeReads;
    size_t puts = 0;
    size_t callEntries = 0;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls.at(i).kind != control::TraceKind::Event)
            ++callEntries;
    const auto& objectCalls = fake.calls();
    for (size_t i = 0; i < objectCalls.size(); ++i) {
        withoutCodeReads.push_back(traced.objectSaw[i]);
        if (objectCalls[i].kind != CallKind::PropertyGet) {
            ++puts;
            ASSERT_LT(i + 2, objectCalls.size());
            EXPECT_EQ(objectCalls[i + 1].id, dispid::ResultCode);
            EXPECT_EQ(objectCalls[i + 2].id, dispid::ResultCodeExtended);
            i += 2;
        }
    }
    EXPECT_EQ(withoutCodeReads, plain.objectSaw);
    EXPECT_EQ(callEntries, plain.objectSaw.size() - plain.atStart);
    EXPECT_GT(puts, 5u);

    const std::string text = control::traceText(calls);
    for (const char* line : {" method Open(\"\") = 0 ResultCode=0 ResultCodeExtended=0\n",
                             " put DeviceEnabled(TRUE(-1)) ResultCode=106 ResultCodeExtended=0\n",
                             " event DataEvent(0)\n", " event StatusUpdateEvent(11)\n",
                             " event ErrorEvent(114, 201, 2, 12) response 12\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

} // namespace
} // namespace korvane::testing
