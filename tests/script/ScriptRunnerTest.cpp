// The runner against a small stand-in for the main dialog, built from plain
// widgets the way the console names them, and the program's real modal
// dialogs (level, error response, key entry).
#include "ScriptRunner.h"

#include "CheckHealthLevelDialog.h"
#include "ErrorResponseDialog.h"
#include "KeyEntryDialog.h"
#include "Prompter.h"
#include "SmallTmpfs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace korvane;
using namespace korvane::script;

namespace {

QPushButton* addButton(QWidget* parent, int id, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::number(id));
    parent->layout()->addWidget(b);
    return b;
}

template <class W> W* addField(QWidget* parent, int id, const QString& label) {
    auto* w = new W(parent);
    w->setObjectName(QString::number(id));
    if (!label.isEmpty()) {
        auto* l = new QLabel(label, parent);
        l->setBuddy(w);
        parent->layout()->addWidget(l);
    }
    parent->layout()->addWidget(w);
    return w;
}

// A reader whose events arrive a turn of the event loop after the call, as
// the control's do.
class FakeReader : public ReaderActions {
public:
    std::function<void(int32_t)> onData;
    std::function<void()> onError;
    std::vector<std::string> calls;

    ReaderOutcome swipe(const std::string& card) override {
        calls.push_back("swipe " + card);
        if (card == "9")
            return ReaderOutcome::scriptError("the deck has 2 cards");
        QTimer::singleShot(0, [this] { onData(0x0311); });
        return ReaderOutcome::done();
    }
    ReaderOutcome badSwipe(const std::vector<TrackFault>& faults) override {
        std::string call = "bad-swipe";
        for (const auto& f : faults)
            call += " " + std::to_string(f.track) + trackErrorName(f.error);
        calls.push_back(call);
        QTimer::singleShot(0, [this] { onError(); });
        return ReaderOutcome::done();
    }
    // Status 2004 plays a reader with PowerNotify off: nothing raised, a note.
    ReaderOutcome statusUpdate(int32_t data) override {
        calls.push_back("status " + std::to_string(data));
        if (data == 2004)
            return ReaderOutcome::noted("status 2004 not raised: PowerNotify is off");
        return ReaderOutcome::done();
    }
    std::function<void()> onReplay;
    ReaderOutcome replay(const std::string& path) override {
        calls.push_back("replay " + path);
        if (onReplay)
            onReplay();
        return ReaderOutcome::done();
    }
    ReaderOutcome directIO(int32_t number) override {
        calls.push_back("directio " + std::to_string(number));
        return ReaderOutcome::done();
    }
    ReaderOutcome unplug() override {
        calls.push_back("unplug");
        return ReaderOutcome::scriptError("the open reader is a simulated one");
    }
    ReaderOutcome plug() override {
        calls.push_back("plug");
        return ReaderOutcome::done();
    }
    // "Front" plays a real reader whose device is not attached.
    std::string absence(const std::string& name) const override {
        return name == "Front" ? "reader Front is absent: its device is not attached" : "";
    }
};

// The stand-in main dialog: what the tests drive and what they observe.
class FakeConsole : public ScriptHost {
public:
    bool withReader = true;
    bool showsStartupMessage = false;
    std::string report;
    std::string trace = "12:00:00.000 method Open(\"SimMSR\") = 0\n"
                        "12:00:00.001 put DeviceEnabled(TRUE(-1)) ResultCode=106\n";
    std::string deviceName;
    int tracksActivated = 0;
    int openPressed = 0;
    int32_t lastLevel = 0;
    int32_t lastResponse = 0;
    QString lastKey;
    std::optional<QString> savedTo;
    FakeReader fakeReader;
    std::unique_ptr<QDialog> dialog;
    // Found through the host, not by object name: these have none.
    QComboBox* deviceCombo = nullptr;
    QTabWidget* tabControl = nullptr;

    QWidget* mainDialog() override {
        if (!dialog)
            build();
        return dialog.get();
    }
    QComboBox* deviceList() override { return deviceCombo; }
    QTabWidget* tabs() override { return tabControl; }
    std::string reportText() const override { return report; }
    std::string traceText() const override { return trace; }
    std::string traceFileText(bool keepCardData) const override {
        return (keepCardData ? "clear\n" : "masked\n") + trace;
    }
    QString saveReport(const QString& path) override {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write ") + path;
        file.write(report.data(), static_cast<qint64>(report.size()));
        return {};
    }
    ReaderActions* reader() override { return withReader ? &fakeReader : nullptr; }
    void traceNote(const std::string& text) override {
        trace += "12:00:01.000 note reader: " + text + "\n";
    }
    std::function<std::string()> pending;
    std::string pendingWork() const override { return pending ? pending() : std::string(); }

private:
    void line(const std::string& name, const std::string& text) {
        report += "12:00:00\t" + name + ":\t" + text + "\r\n";
    }

    void build() {
        dialog = std::make_unique<QDialog>();
        auto* d = dialog.get();
        new QVBoxLayout(d);
        QObject::connect(addButton(d, 1000, QStringLiteral("&Open")), &QPushButton::clicked,
                         [this] {
                             ++openPressed;
                             line("Open", "Failed!");
                             ui::Prompter::message(dialog.get(), QStringLiteral("Open Failed!"));
                         });
        QObject::connect(
            addButton(d, 1002, QStringLiteral("CheckHealth...")), &QPushButton::clicked, [this] {
                ui::CheckHealthLevelDialog level(dialog.get());
                lastLevel =
                    ui::Prompter::run(level) == QDialog::Accepted ? level.selectedLevel() : -1;
            });
        addButton(d, 1184, QStringLiteral("WriteTracks"))->setEnabled(false);
        QObject::connect(addButton(d, 2, QStringLiteral("Exit")), &QPushButton::clicked,
                         [this] { dialog->done(QDialog::Rejected); });
        QObject::connect(
            addButton(d, 1049, QStringLiteral("Save Report...")), &QPushButton::clicked, [this] {
                savedTo = ui::Prompter::saveFileName(
                    dialog.get(), {QStringLiteral("TestKorvane"), QStringLiteral("txt"),
                                   QStringLiteral("Text file(*.txt) (*.txt)"), true});
            });
        auto* devices = new QComboBox(d);
        deviceCombo = devices;
        devices->addItems(
            {QStringLiteral("SimSecureAES - AES reader"), QStringLiteral("SimMSR - Plain reader")});
        devices->setCurrentIndex(-1);
        QObject::connect(devices, &QComboBox::currentIndexChanged, [this, devices](int i) {
            deviceName = devices->itemText(i).section(' ', 0, 0).toStdString();
        });
        d->layout()->addWidget(devices);

        auto* tabs = new QTabWidget(d);
        tabControl = tabs;
        d->layout()->addWidget(tabs);

        auto* control = new QWidget;
        new QVBoxLayout(control);
        auto* claimed = addField<QCheckBox>(control, 1011, QStringLiteral("Claimed"));
        claimed->setEnabled(false);
        addField<QCheckBox>(control, 1013, {})->setText(QStringLiteral("DeviceEnabled"));
        addField<QLineEdit>(control, 1033, QStringLiteral("State:"))->setReadOnly(true);
        control->findChild<QLineEdit*>(QStringLiteral("1033"))->setText(QStringLiteral("CLOSED"));
        auto* tracks = addField<QComboBox>(control, 1022, QStringLiteral("TracksToRead:"));
        tracks->addItems({QStringLiteral("MSR_TR_1"), QStringLiteral("MSR_TR_1_2")});
        QObject::connect(tracks, &QComboBox::activated, [this] { ++tracksActivated; });
        // Same caption as a main-dialog button: the main dialog's wins.
        addButton(control, 1500, QStringLiteral("Open"));
        tabs->addTab(control, QStringLiteral("Control"));

        auto* encryption = new QWidget;
        new QVBoxLayout(encryption);
        addField<QLineEdit>(encryption, 1230, {});
        addField<QLineEdit>(encryption, 1231, {});
        addField<QLineEdit>(encryption, 1217, QStringLiteral("Track1DecryptedData"))
            ->setReadOnly(true);
        addField<QLineEdit>(encryption, 1218, QStringLiteral("Track1DecryptedData"))
            ->setReadOnly(true);
        QObject::connect(addButton(encryption, 1235, QStringLiteral("Decrypt")),
                         &QPushButton::clicked, [this] {
                             ui::KeyEntryDialog key(dialog.get());
                             lastKey = ui::Prompter::run(key) == QDialog::Accepted
                                           ? key.keyText()
                                           : QStringLiteral("(cancelled)");
                         });
        tabs->addTab(encryption, QStringLiteral("&Encryption"));
        tabs->setCurrentIndex(0);

        fakeReader.onData = [this](int32_t status) {
            line("OnMsrDataEvent", "DataEvent is received.");
            line("\tStatus ", QString::asprintf("0x%08X", status).toStdString());
        };
        fakeReader.onError = [this] {
            ui::ErrorResponseDialog response(dialog.get());
            response.setResponse(12);
            response.setErrorLocus(2);
            ui::Prompter::run(response);
            lastResponse = response.response();
            line("OnMsrErrorEvent return", std::to_string(lastResponse));
        };
        if (showsStartupMessage)
            ui::Prompter::message(
                d, QStringLiteral("Unable to get device names from file \"Names.xml\"."));
    }
};

class ScriptRunnerTest : public ::testing::Test {
protected:
    RunOutcome run(const std::string& text) {
        const Script script = parseScript(text);
        EXPECT_TRUE(script.errors.empty())
            << script.errors[0].line << ": " << script.errors[0].reason;
        ScriptRunner runner(console);
        if (settleLimitMs)
            runner.setSettleLimit(*settleLimitMs);
        RunOutcome outcome = runner.run(script);
        runner.finish();
        lastMessage = runner.answerer().lastMessage();
        return outcome;
    }
    FakeConsole console;
    std::optional<QString> lastMessage;
    std::optional<int> settleLimitMs;
};

TEST_F(ScriptRunnerTest, DrivesEveryKindOfControl) {
    const RunOutcome outcome = run(R"(
device SimMSR
answer message
press Open                      # the main dialog's, not the page's
expect message "Open Failed!"
expect report contains "Open:\tFailed!\r\n"
expect report lacks "Succeeded!"
expect report matches "^\\d{2}:\\d{2}:\\d{2}\tOpen"
expect field State: is CLOSED
expect field "State:" matches "^CLO"
expect field Claimed is unchecked
expect disabled Claimed
expect disabled WriteTracks
expect enabled #1000
check DeviceEnabled on
expect field DeviceEnabled is checked
check DeviceEnabled on           # already on: no click
choose TracksToRead: MSR_TR_1_2
expect field TracksToRead is MSR_TR_1_2
tab Encryption
type #1230 "AB CD"
expect field #1230 is "AB CD"
)");
    EXPECT_TRUE(outcome.passed) << outcome.line << ": " << outcome.message.toStdString();
    EXPECT_EQ(console.deviceName, "SimMSR");
    EXPECT_EQ(console.openPressed, 1);
    EXPECT_EQ(console.tracksActivated, 1);
}

TEST_F(ScriptRunnerTest, AnswersTheRealDialogs) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("out")).toStdString();
    const RunOutcome outcome = run(R"(
answer level external
press CheckHealth...
answer save ")" + path + R"("
press "Save Report..."
tab Encryption
answer key 123
answer message
answer key 00112233445566778899aabbccddeeff0
press Decrypt
expect message "Please input the key again,character length is 32"
answer response continue
reader bad-swipe track2=parity
wait 20
)");
    EXPECT_TRUE(outcome.passed) << outcome.line << ": " << outcome.message.toStdString();
    EXPECT_EQ(console.lastLevel, 2);
    EXPECT_EQ(console.savedTo, QString::fromStdString(path + ".txt"));
    // The edit takes 32 characters, as it would from the keyboard.
    EXPECT_EQ(console.lastKey, QStringLiteral("00112233445566778899aabbccddeeff"));
    EXPECT_EQ(console.lastResponse, 13);
    EXPECT_EQ(console.fakeReader.calls, std::vector<std::string>{"bad-swipe 2parity"});
}

TEST_F(ScriptRunnerTest, EscapeAndCancelAnswers) {
    const RunOutcome outcome = run(R"(
answer level escape
press CheckHealth...
answer save cancel
press "Save Report..."
tab Encryption
answer key escape
press Decrypt
answer response ok
reader bad-swipe
)");
    EXPECT_TRUE(outcome.passed) << outcome.line << ": " << outcome.message.toStdString();
    EXPECT_EQ(console.lastLevel, -1);
    EXPECT_EQ(console.savedTo, std::nullopt);
    EXPECT_EQ(console.lastKey, QStringLiteral("(cancelled)"));
    EXPECT_EQ(console.lastResponse, 12); // the proposed response, unchanged
}

TEST_F(ScriptRunnerTest, ReaderEventsArriveBeforeTheNextCommand) {
    const RunOutcome outcome = run("reader swipe\n"
                                   "expect report contains \"\\tStatus :\\t0x00000311\"\n"
                                   "reader swipe \"Test Visa\"\n"
                                   "reader status 2001\n"
                                   "reader directio -3\n");
    EXPECT_TRUE(outcome.passed) << outcome.line << ": " << outcome.message.toStdString();
    EXPECT_EQ(console.fakeReader.calls, (std::vector<std::string>{"swipe ", "swipe Test Visa",
                                                                  "status 2001", "directio -3"}));
}

TEST_F(ScriptRunnerTest, WhatTheReaderDidNotRaiseIsANoteNotAFailure) {
    const RunOutcome outcome = run(R"(
reader status 2004
expect trace contains "note reader: status 2004 not raised: PowerNotify is off"
reader plug
expect trace lacks "plug"
)");
    EXPECT_TRUE(outcome.passed) << outcome.line << ": " << outcome.message.toStdString();

    // A script's own mistake still fails the run, at its line.
    const RunOutcome mistake = run("reader unplug\n");
    EXPECT_FALSE(mistake.passed);
    EXPECT_EQ(mistake.line, 1);
    EXPECT_TRUE(mistake.message.contains(QStringLiteral("simulated one")))
        << mistake.message.toStdString();
}

// A reader that is there lets the script go on; an absent one ends it as
// skipped, not failed, with why in the outcome and the trace.
TEST_F(ScriptRunnerTest, RequireReaderSkipsTheRestWhenTheReaderIsAbsent) {
    RunOutcome outcome = run("require reader SimMSR\nreader swipe\n");
    EXPECT_TRUE(outcome.passed);
    EXPECT_FALSE(outcome.skipped);
    EXPECT_EQ(console.fakeReader.calls, std::vector<std::string>{"swipe "});

    outcome = run("answer message\nrequire reader Front\nreader swipe\n");
    EXPECT_TRUE(outcome.passed);
    EXPECT_TRUE(outcome.skipped);
    EXPECT_EQ(outcome.line, 2);
    EXPECT_EQ(outcome.message.toStdString(),
              "require reader Front: reader Front is absent: its device is not attached");
    EXPECT_EQ(console.fakeReader.calls.size(), 1u) << "nothing runs after the skip";
    EXPECT_NE(console.trace.find("note reader: the script is skipped here: reader Front is absent"),
              std::string::npos)
        << console.trace;

    // Without readers behind the control, every reader is absent.
    console.withReader = false;
    outcome = run("require reader SimMSR\n");
    EXPECT_TRUE(outcome.skipped);
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("no readers")))
        << outcome.message.toStdString();
}

// A burst delivered one event per turn of the event loop, as the control
// delivers a reader's queue: all of it arrives before the next command.
TEST_F(ScriptRunnerTest, EveryEventOfABurstArrivesBeforeTheNextCommand) {
    int delivered = 0;
    std::function<void()> deliverOne = [&] {
        console.report += "event " + std::to_string(++delivered) + "\r\n";
        if (delivered < 1000)
            QTimer::singleShot(0, deliverOne);
    };
    console.fakeReader.onReplay = [&] { QTimer::singleShot(0, deliverOne); };
    console.pending = [&] {
        return delivered < 1000 ? std::to_string(1000 - delivered) + " events still to be delivered"
                                : std::string();
    };
    const RunOutcome outcome = run("reader replay burst.hid\n"
                                   "expect report contains \"event 1000\\r\\n\"\n");
    EXPECT_TRUE(outcome.passed) << outcome.line << ": " << outcome.message.toStdString();
    EXPECT_EQ(delivered, 1000);
}

// Work that never ends fails the command at the limit, naming what was pending.
TEST_F(ScriptRunnerTest, WorkStillPendingAtTheLimitFailsTheCommand) {
    console.pending = [] { return std::string("3 events still to be delivered"); };
    settleLimitMs = 50;
    const RunOutcome outcome = run("expect report lacks \"Failed\"\n");
    EXPECT_FALSE(outcome.passed);
    EXPECT_EQ(outcome.line, 1);
    EXPECT_TRUE(outcome.message.endsWith(
        QStringLiteral("still pending after 50 ms: 3 events still to be delivered")))
        << outcome.message.toStdString();
}

TEST_F(ScriptRunnerTest, SavesTheReport) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.txt"));
    const RunOutcome outcome =
        run("answer message\npress Open\nsave \"" + path.toStdString() + "\"\n");
    ASSERT_TRUE(outcome.passed) << outcome.message.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), console.report);
}

TEST_F(ScriptRunnerTest, ExpectsAndSavesTheCallTrace) {
    struct Case {
        const char* line;
        bool passes;
        const char* message;
    };
    for (const Case& c : {
             Case{"expect trace contains \"put DeviceEnabled(\"", true, ""},
             Case{"expect trace contains Claim", false, "not in the call trace"},
             Case{"expect trace lacks Claim", true, ""},
             Case{"expect trace lacks 106", false,
                  "found in the call trace line \"12:00:00.001 put DeviceEnabled(TRUE(-1)) "
                  "ResultCode=106\""},
             Case{"expect trace matches \"^\\\\S+ put \"", false, "no match in the call trace"},
             Case{"expect trace matches \"(?m)^\\\\S+ put \"", true, ""},
         }) {
        const RunOutcome outcome = run(std::string(c.line) + "\n");
        EXPECT_EQ(outcome.passed, c.passes) << c.line;
        EXPECT_TRUE(outcome.message.contains(QString::fromUtf8(c.message)))
            << c.line << ": " << outcome.message.toStdString();
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("calls.txt"));
    ASSERT_TRUE(run("save trace \"" + path.toStdString() + "\"\n").passed);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), "masked\n" + console.trace) << "masked by default";
    const RunOutcome refused =
        run("save trace \"" + dir.filePath("missing/x.txt").toStdString() + "\"\n");
    EXPECT_FALSE(refused.passed);
    EXPECT_TRUE(refused.message.contains(QStringLiteral("could not write the call trace to")));
}

TEST_F(ScriptRunnerTest, ScreenshotWritesAPictureOfTheDialog) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("main.png"));
    const RunOutcome outcome = run("screenshot \"" + path.toStdString() + "\"\n");
    ASSERT_TRUE(outcome.passed) << outcome.message.toStdString();
    const QImage picture(path);
    EXPECT_FALSE(picture.isNull());

    const RunOutcome refused =
        run("screenshot \"" + dir.filePath("missing/x.png").toStdString() + "\"\n");
    EXPECT_FALSE(refused.passed);
    EXPECT_TRUE(refused.message.contains(QStringLiteral("could not write the screenshot")));
}

TEST_F(ScriptRunnerTest, AFailedScreenshotKeepsThePreviousPicture) {
    test::SmallTmpfs fs;
    KORVANE_REQUIRE_TMPFS(fs);
    const std::string path = fs.file("main.png");
    ASSERT_TRUE(run("screenshot \"" + path + "\"\n").passed);
    QFile first(QString::fromStdString(path));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray picture = first.readAll();
    first.close();
    fs.fill();

    const RunOutcome outcome = run("screenshot \"" + path + "\"\n");
    EXPECT_FALSE(outcome.passed);
    EXPECT_TRUE(outcome.message.endsWith(QStringLiteral(": No space left on device")))
        << outcome.message.toStdString();
    QFile kept(QString::fromStdString(path));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), picture);
}

TEST_F(ScriptRunnerTest, AnswersQueuedFirstServeTheDialogsCreation) {
    console.showsStartupMessage = true;
    const RunOutcome outcome =
        run("answer message\n"
            "expect message \"Unable to get device names from file \\\"Names.xml\\\".\"\n");
    EXPECT_TRUE(outcome.passed) << outcome.message.toStdString();
}

TEST_F(ScriptRunnerTest, AnEmptyScriptStillOpensTheDialog) {
    console.showsStartupMessage = true;
    const RunOutcome outcome = run("# nothing but a comment\n");
    EXPECT_FALSE(outcome.passed);
    EXPECT_EQ(outcome.line, 0);
    EXPECT_NE(outcome.message.toStdString().find("Unable to get device names"), std::string::npos);
}

struct FailureCase {
    const char* name;
    std::string script;
    int line;
    std::string message; // a part of the message
};

class ScriptFailure : public ScriptRunnerTest, public ::testing::WithParamInterface<FailureCase> {};

// The run stops at the first command that does not hold, naming its line,
// the command and what was found.
TEST_P(ScriptFailure, StopsAtTheFirstFailure) {
    const FailureCase& c = GetParam();
    const RunOutcome outcome = run(c.script);
    EXPECT_FALSE(outcome.passed);
    EXPECT_EQ(outcome.line, c.line);
    EXPECT_NE(outcome.message.toStdString().find(c.message), std::string::npos)
        << outcome.message.toStdString();
}

template <class Info> std::string caseName(const Info& row) {
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptFailure,
    ::testing::Values(
        FailureCase{"FieldDiffers", "wait 0\nexpect field State: is IDLE", 2,
                    "expect field State: is IDLE: found \"CLOSED\""},
        FailureCase{"FieldNoMatch", "expect field State: matches ^ID", 1, "found \"CLOSED\""},
        FailureCase{"CheckBoxState", "expect field DeviceEnabled is checked", 1,
                    "found \"unchecked\""},
        FailureCase{"UnansweredMessage", "press Open", 1,
                    "\" \"Open Failed!\" opened with no queued answer"},
        FailureCase{"UnansweredDialog", "press CheckHealth...", 1,
                    "the dialog \"Check Health Level\" \"Please select the level"},
        FailureCase{"WrongAnswerKind", "answer message\npress CheckHealth...", 2,
                    "opened, but the next queued answer is \"answer message\" (line 1)"},
        FailureCase{"UnusedAnswer", "answer level internal\nwait 0", 1,
                    "no dialog took this answer"},
        FailureCase{"RetryDisabled", "answer response retry\nreader bad-swipe", 2,
                    "cannot click \"Retry\" in the dialog \"Error Response\": it is disabled"},
        FailureCase{"KeyStillOpen", "tab Encryption\nanswer key 12\nanswer message\npress Decrypt",
                    4, "the dialog \"Input Key\" stayed open after the answer of line 2"},
        FailureCase{"NoMessageYet", "expect message Hello", 1, "no message box has been shown"},
        FailureCase{"MessageDiffers", "answer message\npress Open\nexpect message Hello", 3,
                    "found \"Open Failed!\""},
        FailureCase{"ReportLacks", "answer message\npress Open\nexpect report lacks Failed!", 3,
                    "found in the report line \"12:00:00\\tOpen:\\tFailed!\""},
        FailureCase{"ReportContains", "expect report contains Succeeded!", 1, "not in the report"},
        FailureCase{"ReportMatches", "expect report matches x+", 1, "no match in the report"},
        FailureCase{"UnknownControl", "press Opn", 1,
                    "no control \"Opn\" on the main dialog or the page \"Control\""},
        FailureCase{"ControlOnHiddenPage", "press Decrypt", 1, "no control \"Decrypt\""},
        FailureCase{"Ambiguous", "tab Encryption\nexpect field Track1DecryptedData is x", 2,
                    "names 2 controls (#1217, #1218)"},
        FailureCase{"PressDisabled", "press WriteTracks", 1, "\"WriteTracks\" is disabled"},
        FailureCase{"PressNotButton", "press State:", 1, "is not a button"},
        FailureCase{"CheckDisabled", "check Claimed on", 1, "\"Claimed\" is disabled"},
        FailureCase{"ChooseMissingEntry", "choose TracksToRead: MSR_TR_4", 1,
                    "has no entry \"MSR_TR_4\"; its entries are \"MSR_TR_1\", \"MSR_TR_1_2\""},
        FailureCase{"TypeReadOnly", "type State: IDLE", 1, "\"State:\" is read-only"},
        FailureCase{
            "UnknownDevice", "device SimXYZ", 1,
            "no device-list entry for \"SimXYZ\"; the list holds \"SimSecureAES - AES reader\""},
        FailureCase{"UnknownTab", "tab Cards", 1,
                    "no such tab; the tabs are \"Control\", \"Encryption\""},
        FailureCase{"ExpectEnabled", "expect enabled WriteTracks", 1, "it is disabled"},
        FailureCase{"AfterExit", "press Exit\nexpect report lacks x\npress Open", 3,
                    "the main dialog has already ended"},
        FailureCase{"ReaderFails", "reader swipe 9", 1, "the deck has 2 cards"}),
    caseName<::testing::TestParamInfo<FailureCase>>);

TEST_F(ScriptRunnerTest, NothingRunsAfterTheFailure) {
    const RunOutcome outcome = run("expect field State: is IDLE\ncheck DeviceEnabled on\n");
    EXPECT_FALSE(outcome.passed);
    EXPECT_FALSE(console.dialog->findChild<QCheckBox*>(QStringLiteral("1013"))->isChecked());
}

TEST_F(ScriptRunnerTest, WithoutASimulatedReaderReaderCommandsFail) {
    console.withReader = false;
    const RunOutcome outcome = run("reader swipe");
    EXPECT_FALSE(outcome.passed);
    EXPECT_NE(outcome.message.toStdString().find("no simulated reader"), std::string::npos);
}

TEST_F(ScriptRunnerTest, AfterAFailureLaterDialogsAreCancelledNotBlocked) {
    // The first message has no answer; the dialog that follows in the same
    // command must neither block nor change the reported failure.
    console.mainDialog();
    QObject::connect(console.dialog->findChild<QPushButton*>(QStringLiteral("1000")),
                     &QPushButton::clicked, [this] {
                         ui::CheckHealthLevelDialog level(console.dialog.get());
                         console.lastLevel = ui::Prompter::run(level);
                     });
    const RunOutcome outcome = run("press Open");
    EXPECT_FALSE(outcome.passed);
    EXPECT_NE(outcome.message.toStdString().find("Open Failed!"), std::string::npos);
    EXPECT_EQ(console.lastLevel, QDialog::Rejected);
}

TEST_F(ScriptRunnerTest, RestoresThePreviousAnswererAndIgnoresDialogsWhenFinished) {
    ui::Answerer* before = ui::Prompter::answerer();
    {
        ScriptRunner runner(console);
        EXPECT_NE(ui::Prompter::answerer(), before);
        runner.finish();
        ui::Prompter::message(nullptr, QStringLiteral("while closing")); // must not block
        EXPECT_TRUE(runner.answerer().failure().isEmpty());
    }
    EXPECT_EQ(ui::Prompter::answerer(), before);
}

} // namespace
