// TestKorvane --script as a separate process over the real main dialog and
// the simulated readers: exit codes, what goes to standard output and error,
// and the commands not already shown by the example scripts.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "CardNumbers.h"
#include "CommandTable.h"
#include "SmallTmpfs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

class ScriptCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        QFile::copy(QStringLiteral(KORVANE_SCRIPT_NAMES_XML), path("Names.xml"));
    }

    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    void write(const char* name, const QByteArray& text) const {
        QDir().mkpath(QFileInfo(path(name)).path());
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QByteArray read(const char* name) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll();
    }

    ProcessResult run(const QStringList& arguments) const {
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORVANE_LOCK_DIR"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(KORVANE_SCRIPT_RUNNER_PATH), arguments);
        // A dialog left without an answer must end the run, never hang it.
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), process.readAllStandardOutput(),
                process.readAllStandardError()};
    }

    ProcessResult runScript(const QByteArray& script, QStringList extra = {}) const {
        write("test.tks", script);
        return run(QStringList{QStringLiteral("--script"), QStringLiteral("test.tks")} + extra);
    }

    QTemporaryDir m_dir;
};

TEST_F(ScriptCommand, MalformedLinesAreListedAndNothingRuns) {
    const ProcessResult r = runScript("device SimMSR\n"
                                      "press Open\n"
                                      "prss Claim\n"
                                      "type #1230 \"unterminated\n"
                                      "expect report matches \"(\"\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains("test.tks:3: unknown command \"prss\"")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("test.tks:4: unterminated quoted argument"));
    EXPECT_TRUE(r.err.contains("test.tks:5: bad regular expression"));
}

TEST_F(ScriptCommand, AHugeBadScriptListsTheFirstHundredLinesAndACount) {
    QByteArray script;
    for (int i = 0; i < 20000; ++i)
        script += "prss Open\n";
    const ProcessResult r = runScript(script);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.count("unknown command"), 100);
    EXPECT_TRUE(r.err.contains("test.tks:100: unknown command"));
    EXPECT_TRUE(
        r.err.endsWith("test.tks: 20000 malformed lines in all; the first 100 are listed\n"))
        << r.err.right(200).toStdString();
}

// An endless stream as the script is read only up to the limit, then refused.
TEST_F(ScriptCommand, AnEndlessScriptIsRefusedAtTheLimit) {
    const ProcessResult r = run({QStringLiteral("--script"), QStringLiteral("/dev/zero")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("/dev/zero:1: the script is larger than 67108864 bytes"))
        << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}

// --help after --script lists the script's commands from the command table.
TEST_F(ScriptCommand, HelpListsEveryCommand) {
    const ProcessResult r = run({QStringLiteral("--script"), QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith("usage: TestKorvane --script FILE")) << r.out.toStdString();
    for (const korvane::script::CommandRow& row : korvane::script::commandTable())
        EXPECT_TRUE(r.out.contains(QByteArray::fromStdString("\n  " + usageOf(row) + "\n")))
            << usageOf(row);
}

TEST_F(ScriptCommand, BadCommandLinesAndUnreadableScripts) {
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--script")},
          QStringList{QStringLiteral("--script"), QStringLiteral("missing.tks")},
          QStringList{QStringLiteral("--script"), QStringLiteral("Names.xml"),
                      QStringLiteral("--fast")},
          QStringList{QStringLiteral("--script"), m_dir.path()}}) {
        const ProcessResult r = run(arguments);
        EXPECT_EQ(r.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST_F(ScriptCommand, AFailedExpectationNamesItsLineAndWhatWasFound) {
    const ProcessResult r = runScript("device SimMSR\n"
                                      "press Open\n"
                                      "expect field State: is CLOSED\n"
                                      "press Claim\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("test.tks:3: expect field State: is CLOSED: found \"IDLE\""))
        << r.err.toStdString();
    // The report so far, exactly as stored, and nothing after the failure.
    EXPECT_TRUE(r.out.contains("Open:\tSucceeded!\r\n")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("Claim"));
}

TEST_F(ScriptCommand, AnUnansweredDialogFailsWithItsTitleAndText) {
    const ProcessResult r = runScript("device SimMSR\npress Open\npress CheckHealth...\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("test.tks:3: press CheckHealth...: the dialog \"Check Health "
                               "Level\" \"Please select the level of  the  CheckHealth Level:\" "
                               "opened with no queued answer"))
        << r.err.toStdString();
}

TEST_F(ScriptCommand, AnUnansweredMessageAtStartFailsTheRun) {
    QFile::remove(path("Names.xml"));
    ProcessResult r = runScript("wait 0\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Unable to get device names from file \\\"Names.xml\\\"."))
        << r.err.toStdString();

    r = runScript("answer message\n"
                  "expect message \"Unable to get device names from file \\\"Names.xml\\\".\"\n"
                  "answer message\n"
                  "press Open\n"
                  "expect message \"Open Failed!\"\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

TEST_F(ScriptCommand, ABrokenServicesFileIsAMessageAtStartThatAScriptMustExpect) {
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("TestKorvane")));
    write("TestKorvane/services.xml",
          "<Services>\n  <Reader name=\"Front\" kind=\"wedge\" device=\"replay\" "
          "layout=\"xx\"/>\n</Services>\n");
    ProcessResult r = runScript("device SimMSR\npress Open\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("test.tks:1: device SimMSR: a message box \"TestKorvane\" "
                               "\"The readers' configuration has problems:"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("services.xml:2: reader \\\"Front\\\": unknown layout"))
        << r.err.toStdString();

    r = runScript("answer message\ndevice SimMSR\npress Open\n"
                  "expect report contains \"Open:\\tSucceeded!\"\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

TEST_F(ScriptCommand, RunsTheRemainingCommandsOnTheRealDialog) {
    const QByteArray script =
        "answer message\n"
        "press Claim\n" // before Open: the control's answer is reported
        "expect message \"Claim Failed!\"\n"
        "expect report contains \"Claim:\\tFailed!\\r\\n\\t\\t ErrorCode = OPOS_E_CLOSED\"\n"
        "device SimMSR\n"
        "expect field #1197 is \"SimMSR - Simulated magnetic stripe reader\"\n"
        "press Open\n"
        "expect field \"Test Report:\" matches \"Open:\\tSucceeded!\"\n"
        "expect disabled Claimed\n"
        "expect enabled ClearInputProperties\n"
        "tab \"Track Control\"\n"
        "choose TracksToRead: MSR_TR_2\n"
        "expect report matches "
        "\"SetTracksToRead:\\tSucceeded!(.|\\r|\\n)*SetTracksToRead:\\tSucceeded!\"\n"
        "expect field TracksToRead: is MSR_TR_2\n"
        "tab Control\n"
        "press Claim\n"
        "check DeviceEnabled on\n"
        "answer level external\n"
        "press CheckHealth...\n"
        "expect report contains \"CheckHealth:\\tLevel = EXTERNAL\\tSucceeded!\"\n"
        "answer level escape\n"
        "press CheckHealth...\n"
        "reader status 2001\n"
        "expect report contains \"StatusUpdateEvent is received.\\r\\n\\t\\tData = "
        "OPOS_SUE_POWER_ONLINE\"\n"
        "reader directio 42\n"
        "expect report contains \"EventNumber = 42\"\n"
        "reader swipe 1\n"
        "expect report contains \"Track2Data Length:\\t0x1C\"\n"
        "tab Authentication\n"
        "type #1230 \"  short  \"\n"
        "expect field #1230 is \"  short  \"\n"
        "answer message\n"
        "press AuthenticateDevice\n"
        "expect message \"Not Support.\"\n"
        "answer save saved\n" // the dialog adds .txt
        "press \"Save Report...\"\n"
        "answer save cancel\n"
        "press \"Save Report...\"\n"
        "save direct.txt\n";
    // Power events need PowerNotify, which the services file turns on.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("TestKorvane")));
    write("TestKorvane/services.xml",
          "<Services><Reader name=\"SimMSR\" powerNotify=\"1\"/></Services>");
    const ProcessResult r =
        runScript(script, {QStringLiteral("--report"), QStringLiteral("out.txt")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << "with --report the report goes to the file";

    QFile out(path("out.txt"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray report = out.readAll();
    EXPECT_EQ(report.count("CheckHealth:\tLevel"), 1) << "Escape runs no check";
    EXPECT_TRUE(report.endsWith("\r\n"));

    QFile saved(path("saved.txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(report.startsWith(saved.readAll()));
    QFile direct(path("direct.txt"));
    ASSERT_TRUE(direct.open(QIODevice::ReadOnly));
    EXPECT_EQ(direct.readAll(), report);
}

TEST_F(ScriptCommand, ReaderCommandsNeedAnOpenReaderAndAKnownCard) {
    ProcessResult r = runScript("reader swipe\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("test.tks:1: reader swipe: no simulated reader is open"))
        << r.err.toStdString();

    r = runScript("device SimMSR\npress Open\nreader swipe \"No Such Card\"\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("test.tks:3: reader swipe \"No Such Card\": no card \"No Such "
                               "Card\" in the deck of SimMSR"))
        << r.err.toStdString();

    r = runScript("device SimMSR\npress Open\nreader replay swipe.evemu\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("test.tks:3: reader replay swipe.evemu: no real reader is open"))
        << r.err.toStdString();
}

TEST_F(ScriptCommand, TheTraceHoldsTheConsolesCallsAndTheReadersEvents) {
    const ProcessResult r = runScript(
        "device SimMSR\n"
        "press Open\n"
        "press Claim\n"
        "check DeviceEnabled on\n"
        "reader swipe\n"
        "expect trace contains \"method Open(\\\"SimMSR\\\") = 0 ResultCode=0 "
        "ResultCodeExtended=0\\n\"\n"
        "expect trace matches \"put DeviceEnabled\\\\(TRUE\\\\(-1\\\\)\\\\) ResultCode=0\"\n"
        "expect trace matches \" event DataEvent\\\\(\\\\d+\\\\)\\n\"\n"
        "expect trace lacks \"ResultCode=111\"\n"
        "save trace calls.txt\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile file(path("calls.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray calls = file.readAll();
    EXPECT_TRUE(calls.contains(" get Track1Data() = \"")) << calls.toStdString();
    EXPECT_TRUE(calls.endsWith('\n'));
}

// A saved trace shows no full account number unless the run keeps card data,
// and a trace in clear says so in its first line.
TEST_F(ScriptCommand, SavedTracesMaskCardDataUnlessKept) {
    const QByteArray script = "device SimMSR\n"
                              "press Open\n"
                              "press Claim\n"
                              "check DeviceEnabled on\n"
                              "reader swipe\n"
                              "expect trace contains \"4111111111111111\"\n"
                              "save trace calls.txt\n";
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "default");
        const ProcessResult r = runScript(
            script, keep ? QStringList{QStringLiteral("--keep-card-data")} : QStringList{});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QFile file(path("calls.txt"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString calls = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(calls.contains(QStringLiteral(" get Track2Data() = \"")))
            << calls.toStdString();
        EXPECT_EQ(calls.startsWith(QStringLiteral("# Full card data")), keep);
        if (keep) {
            EXPECT_TRUE(calls.contains(QStringLiteral("AccountNumber() = \"4111111111111111\"")));
        } else {
            EXPECT_EQ(korvane::testing::unmaskedAccountNumbers(calls), QStringList{});
            EXPECT_TRUE(calls.contains(QStringLiteral("AccountNumber() = \"4111110000001111\"")))
                << calls.toStdString();
        }
    }
}

// Every way of writing a file refuses a target that is not a regular file:
// the FIFO stays a FIFO, and the run fails naming it.
TEST_F(ScriptCommand, SpecialFileTargetsAreRefusedAndKept) {
    ASSERT_EQ(::mkfifo(path("pipe").toLocal8Bit().constData(), 0600), 0);
    struct Case {
        QByteArray script;
        QStringList extra;
        const char* message;
    };
    const Case cases[] = {
        {"wait 0\n",
         {QStringLiteral("--report"), QStringLiteral("pipe")},
         "cannot write the report pipe: it is a FIFO, not a regular file"},
        {"save pipe\n", {}, "test.tks:1: save pipe: "},
        {"screenshot pipe\n",
         {},
         "could not write the screenshot to \"pipe\": it is a FIFO, not a regular file"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = runScript(c.script, c.extra);
        EXPECT_EQ(r.exitCode, 1) << c.script.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("not a regular file")) << r.err.toStdString();
        struct stat info {};
        ASSERT_EQ(::lstat(path("pipe").toLocal8Bit().constData(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
}

TEST_F(ScriptCommand, AReportOnAFullDiskFailsTheRunAndKeepsTheOldReport) {
    korvane::test::SmallTmpfs fs;
    KORVANE_REQUIRE_TMPFS(fs);
    const std::string report = fs.file("report.txt");
    {
        QFile old(QString::fromStdString(report));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old report\r\n");
    }
    fs.fill();
    const ProcessResult r = runScript("device SimMSR\npress Open\n",
                                      {QStringLiteral("--report"), QString::fromStdString(report)});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QByteArray::fromStdString("cannot write the report " + report +
                                                         ": No space left on device")))
        << r.err.toStdString();
    QFile kept(QString::fromStdString(report));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old report\r\n"));
}

// A burst of a thousand reports stamped at one instant: every data event
// reaches the report before the next command, however many there are.
TEST_F(ScriptCommand, EveryEventOfAReplayedBurstArrivesBeforeTheNextCommand) {
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("TestKorvane")));
    write("TestKorvane/services.xml",
          "<Services><Reader name=\"SimMSR\" kind=\"hid\" device=\"replay\"/></Services>\n");
    QByteArray report(337, '\0');
    const QByteArray track2 = ";4111111111111111=30121011234?";
    report[4] = static_cast<char>(track2.size());
    report.replace(7 + 110, track2.size(), track2);
    QByteArray recording = "R: 3 06 00 ff\nN: Burst\nI: 3 1234 0002\n";
    for (int i = 0; i < 1000; ++i)
        recording += "E: 000001.000000 337 " + report.toHex(' ') + "\n";
    write("burst.hid", recording);
    const ProcessResult r = runScript("device SimMSR\npress Open\npress Claim\ntab Control\n"
                                      "check DeviceEnabled on\nreader replay burst.hid\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count("DataEvent is received."), 1000);
}

// A recording that ends with Shift held (and Caps Lock on) leaves nothing
// behind: the next recording, replayed or after Enable, decodes as swiped.
TEST_F(ScriptCommand, KeyboardStateStartsFreshAtEachReplayAndEnable) {
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("TestKorvane")));
    write("TestKorvane/services.xml", "<Services><Reader name=\"SimMSR\" kind=\"wedge\" "
                                      "device=\"replay\" layout=\"de\"/></Services>\n");
    QFile good(QStringLiteral(KORVANE_WEDGE_RECORDING));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray swipe = good.readAll();
    write("swipe.evemu", swipe);
    // The header, Caps Lock pressed and released, then Shift pressed.
    const QByteArray header = swipe.left(swipe.indexOf("\nE:") + 1);
    write("stuck.evemu", header + "E: 0.000000 0001 003a 0001\nE: 0.000000 0000 0000 0000\n"
                                  "E: 0.004000 0001 003a 0000\nE: 0.004000 0000 0000 0000\n"
                                  "E: 0.008000 0001 002a 0001\nE: 0.008000 0000 0000 0000\n");
    const ProcessResult r =
        runScript("device SimMSR\npress Open\npress Claim\ntab Control\n"
                  "check DeviceEnabled on\ncheck DataEventEnabled on\n"
                  "reader replay stuck.evemu\nreader replay swipe.evemu\n"
                  "check DataEventEnabled on\n"
                  "reader replay stuck.evemu\ncheck DeviceEnabled off\ncheck DeviceEnabled on\n"
                  "reader replay swipe.evemu\n"
                  "expect report lacks ErrorEvent\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count("DataEvent is received."), 2) << r.out.toStdString();
}

// ---- Suites ----

// What a suite's JUnit file says of each script, read back as a CI system does.
struct JUnitCase {
    QString name, classname, failure, skipped, out;
};

std::vector<JUnitCase> readJUnit(const QByteArray& xml, QXmlStreamAttributes& suite) {
    std::vector<JUnitCase> cases;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto attribute = [&reader](const char* name) {
            return reader.attributes().value(QLatin1String(name)).toString();
        };
        if (reader.name() == QLatin1String("testsuite"))
            suite = reader.attributes();
        else if (reader.name() == QLatin1String("testcase"))
            cases.push_back({attribute("name"), attribute("classname"), {}, {}, {}});
        else if (reader.name() == QLatin1String("failure"))
            cases.back().failure = attribute("message");
        else if (reader.name() == QLatin1String("skipped"))
            cases.back().skipped = attribute("message");
        else if (reader.name() == QLatin1String("system-out"))
            cases.back().out = reader.readElementText();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return cases;
}

// A passing, a failing and a skipped script in one folder: each runs in its
// own session whatever the one before left (a reader claimed and enabled, an
// answer queued), the failure stops none, and the results reach standard
// output, the JUnit file and the report folder.
TEST_F(ScriptCommand, ASuiteRunsEachScriptInAFreshSession) {
    // Front's device is not on this machine; Counter is fed by recordings.
    write("TestKorvane/services.xml",
          "<Services>\n"
          "  <Reader name=\"Front\" kind=\"serial\" device=\"/nonexistent/ttyFront\" "
          "framing=\"stx-etx\"/>\n"
          "  <Reader name=\"Counter\" kind=\"serial\" device=\"replay\" framing=\"stx-etx\"/>\n"
          "</Services>\n");
    write("suite/1-leaves-a-claimed-reader.tks", "device SimMSR\n"
                                                 "press Open\n"
                                                 "press Claim\n"
                                                 "check DeviceEnabled on\n"
                                                 "reader swipe\n"
                                                 "answer level internal\n");
    write("suite/2-starts-fresh.tks",
          "expect field State: is CLOSED\n"
          "expect report lacks DataEvent\n"
          "expect trace lacks Claim\n"
          "device SimMSR\n"
          "press Open\n"
          "press Claim\n" // the first script's claim is gone
          "expect report contains \"Claim:\\tSucceeded!\"\n"
          "check DeviceEnabled on\n"
          "answer level external\n" // taken first: nothing was left in the queue
          "press CheckHealth...\n"
          "expect report contains \"CheckHealth:\\tLevel = EXTERNAL\\tSucceeded!\"\n"
          "reader swipe\n");
    write("suite/3-needs-front.tks", "require reader Front\npress Bogus\n");
    write("suite/4-needs-present-readers.tks",
          "require reader Counter\nrequire reader simmsr\nwait 0\n");

    const ProcessResult r = run({QStringLiteral("--script"), QStringLiteral("suite"),
                                 QStringLiteral("--junit"), QStringLiteral("results.xml"),
                                 QStringLiteral("--report-dir"), QStringLiteral("reports")});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    const QList<QByteArray> lines = r.out.split('\n');
    ASSERT_EQ(lines.size(), 6) << r.out.toStdString();
    EXPECT_EQ(lines[0], "suite/1-leaves-a-claimed-reader.tks:6: failed: answer level internal: no "
                        "dialog took this answer by the end of the script");
    EXPECT_EQ(lines[1], "suite/2-starts-fresh.tks: passed");
    EXPECT_TRUE(lines[2].startsWith(
        "suite/3-needs-front.tks:1: skipped: require reader Front: reader Front (serial reader on "
        "/nonexistent/ttyFront, "))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith("is absent: its device is not attached to this machine"));
    EXPECT_EQ(lines[3], "suite/4-needs-present-readers.tks: passed");
    EXPECT_EQ(lines[4], "2 passed, 1 failed, 1 skipped");
    EXPECT_EQ(lines[5], "");

    QXmlStreamAttributes suite;
    const std::vector<JUnitCase> cases = readJUnit(read("results.xml"), suite);
    EXPECT_EQ(suite.value(QLatin1String("tests")), QLatin1String("4"));
    EXPECT_EQ(suite.value(QLatin1String("failures")), QLatin1String("1"));
    EXPECT_EQ(suite.value(QLatin1String("skipped")), QLatin1String("1"));
    ASSERT_EQ(cases.size(), 4u);
    EXPECT_EQ(cases[0].name, QLatin1String("1-leaves-a-claimed-reader.tks"));
    EXPECT_EQ(cases[0].classname, QLatin1String("suite"));
    EXPECT_EQ(cases[0].failure, QLatin1String("line 6: answer level internal: no dialog took this "
                                              "answer by the end of the script"));
    EXPECT_TRUE(cases[1].failure.isEmpty());
    EXPECT_TRUE(cases[2].skipped.startsWith(QLatin1String("line 1: require reader Front: ")));
    EXPECT_TRUE(cases[3].skipped.isEmpty());

    // The report folder holds each script's report as Save Report writes
    // it (the same text as the JUnit file's) and its call trace.
    const char* const stems[] = {"1-leaves-a-claimed-reader", "2-starts-fresh", "3-needs-front",
                                 "4-needs-present-readers"};
    for (std::size_t i = 0; i < 4; ++i) {
        const QByteArray report =
            read(("reports/" + std::string(stems[i]) + ".report.txt").c_str());
        EXPECT_EQ(QString::fromUtf8(report), cases[i].out) << stems[i];
        EXPECT_TRUE(report.isEmpty() || report.endsWith("\r\n")) << stems[i];
        const QByteArray trace = read(("reports/" + std::string(stems[i]) + ".trace.txt").c_str());
        EXPECT_FALSE(trace.startsWith("# Full card data")) << stems[i];
        EXPECT_EQ(korvane::testing::unmaskedAccountNumbers(QString::fromUtf8(trace)), QStringList{})
            << stems[i];
    }
    EXPECT_TRUE(read("reports/1-leaves-a-claimed-reader.trace.txt")
                    .contains("AccountNumber() = \"4111110000001111\""));
    EXPECT_TRUE(read("reports/3-needs-front.trace.txt")
                    .contains("note reader: the script is skipped here: reader Front ("));
}

// The saved traces of a suite mask card data unless the run keeps it, and
// then each says so in its first line.
TEST_F(ScriptCommand, SuiteTracesMaskCardDataUnlessKept) {
    const QByteArray swipe = "device SimMSR\npress Open\npress Claim\ncheck DeviceEnabled on\n"
                             "reader swipe\nexpect trace contains 4111111111111111\n";
    write("a.tks", swipe);
    write("b.tks", swipe);
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "default");
        QStringList arguments{QStringLiteral("--script"), QStringLiteral("a.tks"),
                              QStringLiteral("b.tks"), QStringLiteral("--report-dir"),
                              QStringLiteral("traces")};
        if (keep)
            arguments << QStringLiteral("--keep-card-data");
        const ProcessResult r = run(arguments);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.endsWith("a.tks: passed\nb.tks: passed\n2 passed, 0 failed\n"))
            << r.out.toStdString();
        for (const char* name : {"traces/a.trace.txt", "traces/b.trace.txt"}) {
            const QString trace = QString::fromUtf8(read(name));
            EXPECT_EQ(
                trace.startsWith(QStringLiteral(
                    "# Full card data: account numbers and tracks in this file are in clear\n")),
                keep)
                << name;
            if (keep)
                EXPECT_TRUE(
                    trace.contains(QStringLiteral("AccountNumber() = \"4111111111111111\"")));
            else
                EXPECT_EQ(korvane::testing::unmaskedAccountNumbers(trace), QStringList{}) << name;
        }
    }
}

// A single script keeps its output: the report on standard output and no
// closing line; a skip says why on standard error and is not a failure.
TEST_F(ScriptCommand, ASingleSkippedScriptPrintsItsReportAndWhy) {
    const ProcessResult r = runScript("device SimMSR\npress Open\nrequire reader NoSuchReader\n"
                                      "press Claim\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Open:\tSucceeded!\r\n")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("Claim"));
    EXPECT_FALSE(r.out.contains(" passed")) << "no closing line for one script";
    EXPECT_TRUE(r.err.contains("test.tks:3: skipped: require reader NoSuchReader: reader "
                               "NoSuchReader is absent: it is neither built in nor in the "
                               "services file"))
        << r.err.toStdString();

    // Its report goes to every file asked for, and the JUnit file tells the skip.
    const ProcessResult kept =
        run({QStringLiteral("--script"), QStringLiteral("test.tks"), QStringLiteral("--report"),
             QStringLiteral("out.txt"), QStringLiteral("--report-dir"), QStringLiteral("kept"),
             QStringLiteral("--junit"), QStringLiteral("j.xml")});
    EXPECT_EQ(kept.exitCode, 0) << kept.err.toStdString();
    EXPECT_TRUE(kept.out.isEmpty());
    const QByteArray report = read("out.txt");
    EXPECT_TRUE(report.contains("Open:\tSucceeded!\r\n"));
    EXPECT_EQ(read("kept/test.report.txt"), report);
    QXmlStreamAttributes suite;
    const std::vector<JUnitCase> cases = readJUnit(read("j.xml"), suite);
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_TRUE(cases[0].skipped.startsWith(QLatin1String("line 3: require reader NoSuchReader")));
    EXPECT_EQ(cases[0].out, QString::fromUtf8(report));
}

// Misuse and unreadable scripts end with status 2 before any script runs:
// the runnable script here would write ran.txt, and no JUnit file appears.
TEST_F(ScriptCommand, SuiteMisuseRunsNothing) {
    write("a.tks", "save ran.txt\n");
    write("sub/a.tks", "save ran.txt\n");
    write("bad.tks", "prss Open\n");
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("empty")));
    struct Case {
        QStringList arguments;
        const char* message;
    };
    const auto words = [](const char* line) { return QString::fromLatin1(line).split(' '); };
    const Case cases[] = {
        {words("--script a.tks sub/a.tks --report out.txt"), "--report takes the report of one"},
        {words("--script a.tks missing.tks --junit j.xml"),
         "cannot read the script missing.tks: No such file or directory"},
        {words("--script a.tks bad.tks --junit j.xml"), "bad.tks:1: unknown command \"prss\""},
        {words("--script a.tks empty --junit j.xml"), "no scripts (*.tks) in the folder empty"},
        {words("--script a.tks sub/a.tks --report-dir out"),
         "the scripts a.tks and sub/a.tks would write the same files"},
        {words("--script a.tks --junit j.xml sub/a.tks"), "unexpected argument \"sub/a.tks\""},
        {words("--script a.tks --junit"), "--junit needs a file name"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 2) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_FALSE(QFile::exists(path("ran.txt"))) << c.arguments.join(' ').toStdString();
        EXPECT_FALSE(QFile::exists(path("j.xml")));
        EXPECT_FALSE(QFile::exists(path("out")));
    }
}

} // namespace
