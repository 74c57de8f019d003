// The call trace in the console: what it records, that recording changes
// nothing the console or its control sees, and the Calls window over it.

#include "ConsoleFixture.h"

#include "CallsWindow.h"
#include "CardNumbers.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace korvane::testing {
namespace {

using console::MainDialog;
using V = std::vector<std::string>;

// Each CallsTest test runs the same scripted console session twice, once untraced and once traced,
// so the two runs' results can be compared field by field.
class CallsTest : public ConsoleFixture {
protected:
    // Seen holds what one session leaves behind: the hook's calls without refresh markers, the raw
    // calls the fake received, the report text, and the console's answer to the error event.
    struct Seen {
        V hooked;    // the console's calls, as the test hook saw them
        V objectSaw; // what reached the control object
        std::string report;
        int32_t errorResponse = 0;
        size_t atStart = 0; // calls made while the dialog was built
    };

    // One session on a fresh control, traced or not.
    Seen session(bool traced) {
        // The old dialog goes first because make() hands the new dialog a pointer to fake, which
        // is reassigned on the next line.
        dialog.reset();
        fake = FakeControl();
        fake.setLong(dispid::DeviceControlVersion, 1013000);
        fake.setLong(dispid::ErrorReportingType, 2); // answered without a dialog
        // The DeviceEnabled put answers 106, which the traced text later shows as ResultCode=106.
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
        // The value returned is the console's response to the error event, which must not differ
        // between the runs.
        seen.errorResponse = fake.fireErrorEvent(114, 201, 2, 12);
        QCoreApplication::processEvents(); // deferred event handling
        d.clearInputCommand();
        d.releaseCommand();
        d.closeCommand();
        // Refresh markers are pushed by the fixture at each page refresh and are not calls, so
        // they are left out.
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

    // Same hooked calls, report and error response in both runs show that recording changes
    // nothing the console sees.
    EXPECT_EQ(traced.hooked, plain.hooked);
    EXPECT_EQ(traced.report, plain.report);
    EXPECT_EQ(traced.errorResponse, plain.errorResponse);

    // The object saw the same calls, plus the two code reads right after each
    // put and method, and one trace entry per call.
    V withoutCodeReads;
    size_t puts = 0;
    size_t callEntries = 0;
    // Events are trace entries but not calls to the object, so only the other kinds count toward
    // one entry per call.
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls.at(i).kind != control::TraceKind::Event)
            ++callEntries;
    const auto& objectCalls = fake.calls();
    // In the traced run, each put or method is followed by a ResultCode read and a
    // ResultCodeExtended read. Skipping them should give back exactly the plain run's calls. For
    // example, Put DeviceEnabled at i is followed by the two reads at i+1 and i+2, and the loop
    // resumes at i+3.
    for (size_t i = 0; i < objectCalls.size(); ++i) {
        withoutCodeReads.push_back(traced.objectSaw[i]);
        if (objectCalls[i].kind != CallKind::PropertyGet) {
            ++puts;
            // Asserting first keeps the reads at i+1 and i+2 inside the vector.
            ASSERT_LT(i + 2, objectCalls.size());
            EXPECT_EQ(objectCalls[i + 1].id, dispid::ResultCode);
            EXPECT_EQ(objectCalls[i + 2].id, dispid::ResultCodeExtended);
            i += 2;
        }
    }
    EXPECT_EQ(withoutCodeReads, plain.objectSaw);
    EXPECT_EQ(callEntries, plain.objectSaw.size() - plain.atStart);
    // More than five puts and methods ensures the skipping above was exercised more than once.
    EXPECT_GT(puts, 5u);

    // Each expected line only has to appear somewhere in the text. Calls carry both codes, events
    // carry none, and the ErrorEvent line ends with the console's response.
    const std::string text = control::traceText(calls);
    for (const char* line : {" method Open(\"\") = 0 ResultCode=0 ResultCodeExtended=0\n",
                             " put DeviceEnabled(TRUE(-1)) ResultCode=106 ResultCodeExtended=0\n",
                             " event DataEvent(0)\n", " event StatusUpdateEvent(11)\n",
                             " event ErrorEvent(114, 201, 2, 12) response 12\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// entryOf builds an entry with only kind and id set, which is all the model tests need.
control::TraceEntry entryOf(control::TraceKind kind, control::DispId id) {
    control::TraceEntry e;
    e.kind = kind;
    e.id = id;
    return e;
}

// column returns one column's display text for every row the model currently shows, so
// filtered-out entries are absent.
std::vector<QString> column(const console::CallTraceModel& model, int col) {
    std::vector<QString> out;
    for (int r = 0; r < model.rowCount(); ++r)
        out.push_back(model.data(model.index(r, col), Qt::DisplayRole).toString());
    return out;
}

TEST(CallTraceModel, ShowsTheEntriesWhoseNameHoldsTheFilterInAnyCase) {
    using K = control::TraceKind;
    control::CallTrace trace;
    for (auto [kind, id] : {std::pair{K::Get, dispid::State},
                            {K::Put, dispid::DeviceEnabled},
                            {K::Method, dispid::Claim},
                            {K::Event, dispid::DataEvent},
                            {K::Get, dispid::DataEventEnabled},
                            {K::Event, dispid::ErrorEvent}})
        trace.add(entryOf(kind, id));
    console::CallTraceModel model(trace);
    // The model learns of trace entries only on sync.
    model.sync();
    struct Case {
        const char* filter;
        std::vector<QString> names;
    };
    // The filter matches the name, not the kind, and ignores case and surrounding spaces. "event"
    // matches the get of DataEventEnabled. "  DATAEVENT " matches two names, and an empty filter
    // shows all six.
    for (const Case& c :
         {Case{"",
               {"State", "DeviceEnabled", "Claim", "DataEvent", "DataEventEnabled", "ErrorEvent"}},
          Case{"event", {"DataEvent", "DataEventEnabled", "ErrorEvent"}},
          Case{"  DATAEVENT ", {"DataEvent", "DataEventEnabled"}}, Case{"nothing", {}}}) {
        model.setFilter(QString::fromLatin1(c.filter));
        EXPECT_EQ(column(model, console::CallTraceModel::NameColumn), c.names) << c.filter;
    }
    // The filter is set before the new entries arrive, so the next sync applies it to them. The
    // earlier Claim, the new Claim and Claimed match; State does not.
    model.setFilter(QStringLiteral("claim"));
    trace.add(entryOf(K::Method, dispid::Claim));
    trace.add(entryOf(K::Get, dispid::Claimed));
    trace.add(entryOf(K::Get, dispid::State));
    model.sync();
    EXPECT_EQ(column(model, console::CallTraceModel::NameColumn),
              (std::vector<QString>{"Claim", "Claim", "Claimed"}));
    EXPECT_EQ(column(model, console::CallTraceModel::KindColumn),
              (std::vector<QString>{"method", "method", "get"}));
}

TEST(CallTraceModel, FollowsDropsAndClearsAndShowsNothingForAGoneRow) {
    // The trace holds at most 3 entries.
    control::CallTrace trace(3);
    console::CallTraceModel model(trace);
    for (int i = 0; i < 2; ++i)
        trace.add(entryOf(control::TraceKind::Get, dispid::State));
    model.sync();
    EXPECT_EQ(model.rowCount(), 2);
    // Five puts into a trace of capacity 3 drop both gets and two of the puts.
    for (int i = 0; i < 5; ++i)
        trace.add(entryOf(control::TraceKind::Put, dispid::DeviceEnabled));
    // Before it catches up, rows the trace dropped read as nothing.
    EXPECT_EQ(model.entry(0), nullptr);
    EXPECT_EQ(model.data(model.index(0, 2), Qt::DisplayRole), QVariant());
    model.sync();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(column(model, console::CallTraceModel::KindColumn),
              (std::vector<QString>{"put", "put", "put"}));
    // After clearing, sync shows zero rows, and later adds are counted again from the start.
    trace.clear();
    model.sync();
    EXPECT_EQ(model.rowCount(), 0);
    trace.add(entryOf(control::TraceKind::Get, dispid::State));
    model.sync();
    EXPECT_EQ(model.rowCount(), 1);
}

class CallsWindowTest : public ConsoleFixture {};

TEST_F(CallsWindowTest, CtrlTOpensAWindowOfItsOwnThatRecordsWhileShownAndNotPaused) {
    MainDialog& d = make();
    d.show();
    QAction* calls = nullptr;
    // The action is found by its text among the dialog's actions, which the context menu uses.
    for (QAction* a : d.actions())
        if (a->text() == "&Calls...")
            calls = a;
    ASSERT_NE(calls, nullptr) << "in the context menu";
    EXPECT_EQ(calls->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    calls->trigger();
    console::CallsWindow* w = d.callsWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Calls");
    // The window is top-level, non-modal and unparented, so a modal dialog of the console cannot
    // block it.
    EXPECT_TRUE(w->isWindow());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowModality(), Qt::NonModal);
    EXPECT_EQ(w->parentWidget(), nullptr) << "no modal dialog of the console blocks it";
    // Showing the window starts recording.
    EXPECT_TRUE(d.callTrace().recording());

    d.openCommand();
    w->sync();
    const int afterOpen = w->model().rowCount();
    EXPECT_GT(afterOpen, 0);
    // Column 2 shows the call's name.
    EXPECT_EQ(w->model().data(w->model().index(0, 2), Qt::DisplayRole), "Open");
    // With the default capacity of 100000 and nothing lost, the label reports no drops.
    EXPECT_EQ(w->droppedLabel()->text(), "Holds the last 100000 entries; none dropped");

    w->pauseButton()->click();
    EXPECT_FALSE(d.callTrace().recording());
    d.clearInputCommand();
    w->sync();
    EXPECT_EQ(w->model().rowCount(), afterOpen) << "nothing while paused";
    w->pauseButton()->click();
    EXPECT_TRUE(d.callTrace().recording());

    w->filterEdit()->setText("ClearInput");
    d.clearInputCommand();
    w->sync();
    EXPECT_EQ(w->model().rowCount(), 1);

    // Clear empties the underlying trace itself, not only the view.
    w->clearButton()->click();
    EXPECT_EQ(w->model().rowCount(), 0);
    EXPECT_EQ(d.callTrace().size(), 0u);

    // Closing stops recording, and triggering the action again reuses the same window and resumes
    // recording.
    w->close();
    EXPECT_FALSE(d.callTrace().recording());
    calls->trigger();
    EXPECT_EQ(d.callsWindow(), w) << "the same window comes back";
    EXPECT_TRUE(d.callTrace().recording());
}

TEST_F(CallsWindowTest, SavesTheTraceAsTextOrSaysWhyNot) {
    MainDialog& d = make();
    d.callsCommand();
    console::CallsWindow* w = d.callsWindow();
    d.openCommand();
    const QString path = m_dir.filePath("calls.txt");
    // The answerer supplies this path to the next save dialog, which must offer "Calls" with the
    // txt extension.
    answerer.answerNextSave(path);
    w->saveButton()->click();
    ASSERT_EQ(answerer.saveRequests.size(), 1u);
    EXPECT_EQ(answerer.saveRequests[0].defaultName, "Calls");
    EXPECT_EQ(answerer.saveRequests[0].defaultExtension, "txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string saved = file.readAll().toStdString();
    // The file holds exactly traceText of the trace, with nothing added.
    EXPECT_EQ(saved, control::traceText(d.callTrace()));
    EXPECT_NE(saved.find(" method Open(\"\") = 0 ResultCode=0 ResultCodeExtended=0\n"),
              std::string::npos);
    EXPECT_TRUE(answerer.messages.isEmpty());

    // A folder cannot be written, and the message names the refused path in quotes.
    answerer.answerNextSave(m_dir.path()); // a folder: refused, and said so
    w->saveButton()->click();
    ASSERT_EQ(answerer.messages.size(), 1);
    EXPECT_TRUE(answerer.messages[0].startsWith(
        QStringLiteral("The calls could not be saved to \"%1\".\n").arg(m_dir.path())))
        << answerer.messages[0].toStdString();

    // No path stands for Cancel: no file is written and no further message appears.
    answerer.answerNextSave(std::nullopt); // Cancel writes nothing
    w->saveButton()->click();
    EXPECT_EQ(answerer.messages.size(), 1);
}

// The window shows the tracks as read; its saved file masks them unless the
// tester ticks "Keep full card data", and then says so in its first line.
TEST_F(CallsWindowTest, SavedCallsMaskCardDataUnlessKept) {
    MainDialog& d = make();
    d.callsCommand();
    console::CallsWindow* w = d.callsWindow();
    // get adds Get entries with a string result straight into the trace, bypassing the control.
    auto get = [&](control::DispId id, const char16_t* value) {
        control::TraceEntry e;
        e.kind = control::TraceKind::Get;
        e.id = id;
        e.result = control::Value::fromString(value);
        d.callTrace().add(std::move(e));
    };
    get(control::dispid::Track1Data, u"%B4111111111111111^TEST/CARD^3012101123400000000?");
    get(control::dispid::Track2Data, u";4111111111111111=30121011234?");
    get(control::dispid::AccountNumber, u"4111111111111111");
    w->sync();
    // Column 4 of the last row, the AccountNumber read, shows the value unmasked.
    EXPECT_EQ(w->model().data(w->model().index(w->model().rowCount() - 1, 4), Qt::DisplayRole),
              "= \"4111111111111111\"")
        << "shown in full";

    // The default save runs first, then the kept one. tickSaveCheckBox decides how the answerer
    // sets the checkbox the save dialog offers.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "default");
        const QString path = m_dir.filePath(keep ? "clear.txt" : "masked.txt");
        answerer.tickSaveCheckBox = keep;
        answerer.answerNextSave(path);
        w->saveButton()->click();
        ASSERT_EQ(answerer.saveCheckBoxes.value(answerer.saveCheckBoxes.size() - 1),
                  "Keep full card data");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString saved = QString::fromUtf8(file.readAll());
        // Only a kept save begins with the clear-card-data header line.
        EXPECT_EQ(saved.startsWith(QLatin1String(control::kClearCardDataHeader) + '\n'), keep);
        if (keep) {
            // Kept saves hold the number three times, once for each entry.
            EXPECT_EQ(saved.count(QStringLiteral("4111111111111111")), 3) << saved.toStdString();
        } else {
            // Masked saves leave no unmasked account number, and Track2Data appears in its masked
            // form.
            EXPECT_EQ(unmaskedAccountNumbers(saved), QStringList{}) << saved.toStdString();
            EXPECT_TRUE(saved.contains(
                QStringLiteral("Track2Data() = \";4111110000001111=00000000000?\"")))
                << saved.toStdString();
        }
    }
    // Neither save raised a message.
    EXPECT_TRUE(answerer.messages.isEmpty());
}

} // namespace
} // namespace korvane::testing
