// A real reader behind the control object, with a fake kind standing in for
// the hardware: what Claim, Enable, Release and hot-plug do to the device,
// that what the device sends takes the same path as a simulated swipe, and
// replay and recording with the recorded timing.

#include "CardDataMask.h"
#include "DeviceReaderWindow.h"
#include "DeviceReaders.h"
#include "DeviceSource.h"
#include "EventQueue.h"
#include "OposTestSupport.h"
#include "ScriptedAnswerer.h"
#include "SmallTmpfs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::opos::testing {
namespace {

// What the fake device is doing; the test plays the person and the kernel.
struct FakeHardware {
    bool busy = false;
    bool permission = false;
    bool powerNotify = false; // the service starts with PowerNotify on
    bool open = false;
    bool reading = false;
    std::string written;
    DeviceChannel::Callbacks callbacks;

    // The reader sends bytes; they arrive only while it is read.
    void send(const std::string& bytes) {
        if (open && reading)
            callbacks.input(RawInput{0, 0, 0, 0, bytes});
    }
};

class FakeChannel : public DeviceChannel {
public:
    explicit FakeChannel(FakeHardware& hw) : m_hw(hw) {}
    OpenResult open(const std::string& node, Callbacks callbacks) override {
        if (!QFile::exists(QString::fromStdString(node)))
            return {OpenFailure::Absent, "gone"};
        if (m_hw.busy)
            return {OpenFailure::Busy, "another program holds it"};
        if (m_hw.permission)
            return {OpenFailure::Permission, "cannot read " + node};
        m_hw.open = true;
        m_hw.callbacks = std::move(callbacks);
        return {};
    }
    void close() override {
        m_hw.open = false;
        m_hw.reading = false;
    }
    bool isOpen() const override { return m_hw.open; }
    void setReading(bool on) override { m_hw.reading = on; }
    bool write(const std::string& bytes) override {
        m_hw.written += bytes + " ";
        return true;
    }
    DeviceIdentity identity() const override { return {"Fake reader", "", "", 3, 1, 2, 0, ""}; }

private:
    FakeHardware& m_hw;
};

// A line-based reader: "track1|track2|track3" and a newline; "E" is a track it
// could not decode, "FAIL" a read that failed as a whole. A line without its
// newline ends after a pause.
class FakeDecoder : public InputDecoder {
public:
    void feed(const RawInput& input, const Emit& deliver) override {
        for (const char c : input.bytes) {
            if (c == '\n')
                finish(deliver);
            else
                m_line += c;
        }
    }
    int pendingTimeoutMs() const override { return m_line.empty() ? -1 : 40; }
    void timeout(const Emit& deliver) override { finish(deliver); }
    void reset() override { m_line.clear(); }
    std::string armCommand() const override { return "ARM"; }
    std::string disarmCommand() const override { return "DISARM"; }
    std::string rearmCommand() const override { return "REARM"; }

private:
    void finish(const Emit& deliver) {
        DecodedSwipe swipe;
        swipe.rawText = m_line;
        if (m_line == "FAIL") {
            swipe.read.failed = true;
            swipe.problem = "the line failed";
        }
        std::istringstream fields(m_line);
        std::string field;
        for (std::size_t t = 0; !swipe.read.failed && std::getline(fields, field, '|') && t < 3;
             ++t) {
            if (field.empty())
                continue;
            swipe.read.tracksRead |= 1u << t;
            if (field == "E")
                swipe.read.errors[t] = TrackError::Parity;
            else
                swipe.read.tracks[t] = field;
        }
        m_line.clear();
        deliver(std::move(swipe));
    }
    std::string m_line;
};

// "E: <microseconds> <text>", '~' standing for a newline.
class FakeFormat : public RecordingFormat {
public:
    std::string suffix() const override { return ".fake"; }
    std::optional<Recording> parse(std::string_view text, std::string& error) const override {
        Recording recording;
        std::istringstream lines{std::string(text)};
        std::string line;
        for (int n = 1; std::getline(lines, line); ++n) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream words(line);
            std::string tag, bytes;
            int64_t us = 0;
            if (!(words >> tag >> us >> bytes) || tag != "E:") {
                error = "line " + std::to_string(n) + ": not an input";
                return std::nullopt;
            }
            for (char& c : bytes)
                c = c == '~' ? '\n' : c;
            recording.inputs.push_back(RawInput{us, 0, 0, 0, bytes});
        }
        return recording;
    }
    std::string header(const DeviceIdentity& device) const override {
        return "# " + device.name + "\n";
    }
    std::string line(const RawInput& input, int64_t startUs) const override {
        std::string bytes = input.bytes;
        for (char& c : bytes)
            c = c == '\n' ? '~' : c;
        return "E: " + std::to_string(input.timeUs - startUs) + " " + bytes + "\n";
    }
};

class FakeKind : public DeviceKind {
public:
    explicit FakeKind(FakeHardware& hw) : m_hw(hw) {}
    std::string name() const override { return "fake"; }
    std::string subsystem() const override { return "tty"; }
    std::vector<std::string> check(const DeviceReaderEntry& entry) const override {
        std::vector<std::string> problems;
        for (const auto& [key, value] : entry.attributes)
            problems.push_back("unknown attribute \"" + key + "\"");
        return problems;
    }
    ReaderCapabilities capabilities(const DeviceReaderEntry&) const override {
        ReaderCapabilities caps;
        caps.capJisTwo = false;
        caps.physicalDescription = "Fake line reader";
        caps.initialPowerNotify = m_hw.powerNotify ? 1 : 0;
        return caps;
    }
    std::unique_ptr<InputDecoder> makeDecoder(const DeviceReaderEntry&) const override {
        return std::make_unique<FakeDecoder>();
    }
    std::unique_ptr<DeviceChannel> makeChannel(const DeviceReaderEntry&) const override {
        return std::make_unique<FakeChannel>(m_hw);
    }
    const RecordingFormat& recordingFormat() const override { return m_format; }
    // Each "|"-separated field of a line masked as its track.
    std::vector<RawInput> maskCardData(const DeviceReaderEntry&,
                                       std::vector<RawInput> inputs) const override {
        for (RawInput& input : inputs) {
            std::string masked, field;
            int track = 0;
            const auto fieldEnds = [&] {
                masked += field == "E" || field == "FAIL"
                              ? field
                              : control::maskTrackData(std::min(track, 3), field);
                field.clear();
            };
            for (const char c : input.bytes) {
                if (c != '|' && c != '\n') {
                    field += c;
                    continue;
                }
                fieldEnds();
                masked += c;
                track = c == '|' ? track + 1 : 0;
            }
            fieldEnds();
            input.bytes = masked;
        }
        return inputs;
    }
    std::string permissionHint() const override { return "Join the fake group."; }
    bool recognise(const DeviceFacts&, AttachedDevice&) const override { return true; }
    std::string listTitle() const override { return "Fake readers"; }
    std::string devicesNoun() const override { return "fake readers"; }
    std::string nodesText() const override { return "the fake node"; }

private:
    FakeHardware& m_hw;
    FakeFormat m_format;
};

// The built-in readers plus three of the fake kind: Front on a device node of
// the test's own, Lab fed by recordings only, and Kept, whose recordings keep
// full card data.
MsrControl makeControl(FakeHardware& hw, const std::string& node) {
    useTestLockDirectory();
    ReaderCatalog catalog = builtinCatalog();
    catalog.devices.push_back({"Front", "fake", "", node, {}, "services.xml", 3, ""});
    catalog.devices.push_back({"Lab", "fake", "", "replay", {}, "services.xml", 4, ""});
    catalog.devices.push_back(
        {"Kept", "fake", "", "replay", {{"keepCardData", "true"}}, "services.xml", 5, ""});
    DeviceKinds kinds;
    kinds.push_back(std::make_unique<FakeKind>(hw));
    return createMsrControl(std::move(catalog), std::move(kinds));
}

struct RealReaderSession {
    explicit RealReaderSession(bool powerNotify = false) {
        hw.powerNotify = powerNotify;
        control->setEventSink(&sink);
    }
    void plugIn() {
        QFile file(QString::fromStdString(node));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    void unplug() { QFile::remove(QString::fromStdString(node)); }
    DeviceSource& reader() { return *made.devices->current(); }
    bool waitForEvents(size_t count) {
        return QTest::qWaitFor([&] { return sink.events.size() >= count; }, 2000);
    }
    std::string writeFile(const char* name, const std::string& text) {
        const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
        std::ofstream(path) << text;
        return path;
    }
    // Plays a recording and waits until it has been fed and decoded.
    void replay(const std::string& path) {
        bool done = false;
        std::string error;
        ASSERT_TRUE(reader().replay(path, error, [&] { done = true; })) << error;
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 3000));
    }

    QTemporaryDir dir;
    std::string node = dir.filePath(QStringLiteral("fake0")).toStdString();
    FakeHardware hw;
    RecordingSink sink;
    MsrControl made = makeControl(hw, node);
    std::unique_ptr<control::ControlObject> control = std::move(made.control);
    control::COPOSMSR1 msr{control.get()};
};

TEST(DeviceReader, OpensAbsentButEnablesOnlyWhenAttached) {
    RealReaderSession s;
    ASSERT_EQ(s.msr.Open("Front"), OPOS_SUCCESS) << "a configured reader opens unplugged";
    EXPECT_EQ(s.msr.GetPhysicalDeviceDescription(), "Fake line reader [fake reader on " + s.node + "]");
    EXPECT_EQ(s.msr.GetDeviceServiceDescription(), "TestKorvane fake MSR service object, device " + s.node);
    ASSERT_EQ(s.msr.Claim(0), OPOS_SUCCESS);
    EXPECT_FALSE(s.hw.open);
    s.msr.SetDeviceEnabled(true);
    EXPECT_EQ(s.msr.GetResultCode(), OPOS_E_NOHARDWARE);
    EXPECT_FALSE(s.msr.GetDeviceEnabled());
    EXPECT_NE(s.reader().deviceProblem().find("not attached"), std::string::npos);

    s.plugIn();
    s.msr.SetDeviceEnabled(true);
    ASSERT_EQ(s.msr.GetResultCode(), OPOS_SUCCESS);
    EXPECT_TRUE(s.hw.open && s.hw.reading);
    EXPECT_TRUE(s.reader().isHeld());
    EXPECT_EQ(s.reader().deviceNode(), s.node);

    EXPECT_EQ(s.msr.Release(), OPOS_SUCCESS);
    EXPECT_FALSE(s.hw.open) << "Release lets go of the device";
    EXPECT_EQ(s.msr.Close(), OPOS_SUCCESS);
}

TEST(DeviceReader, ClaimHoldsTheDeviceAndRefusesOneHeldElsewhere) {
    RealReaderSession s;
    s.plugIn();
    ASSERT_EQ(s.msr.Open("Front"), OPOS_SUCCESS);
    EXPECT_FALSE(s.hw.open) << "nothing is held before Claim";
    s.hw.busy = true;
    EXPECT_EQ(s.msr.Claim(0), OPOS_E_TIMEOUT);
    EXPECT_FALSE(s.msr.GetClaimed());
    s.hw.busy = false;
    ASSERT_EQ(s.msr.Claim(0), OPOS_SUCCESS);
    EXPECT_TRUE(s.hw.open);
    EXPECT_FALSE(s.hw.reading) << "nothing is read before Enable";
    s.hw.send("x|y\n");
    EXPECT_TRUE(s.reader().lastRawText().empty());
}

TEST(DeviceReader, UnreadableDeviceSaysHowToFixIt) {
    RealReaderSession s;
    s.plugIn();
    s.hw.permission = true;
    ASSERT_EQ(s.msr.Open("Front"), OPOS_SUCCESS);
    ASSERT_EQ(s.msr.Claim(0), OPOS_SUCCESS);
    s.msr.SetDeviceEnabled(true);
    EXPECT_EQ(s.msr.GetResultCode(), OPOS_E_NOHARDWARE);
    EXPECT_NE(s.reader().deviceProblem().find("Join the fake group."), std::string::npos);
}

TEST(DeviceReader, SwipesTakeTheSimulatedPath) {
    RealReaderSession s;
    s.plugIn();
    ASSERT_EQ(s.msr.Open("Front"), OPOS_SUCCESS);
    ASSERT_EQ(s.msr.Claim(0), OPOS_SUCCESS);
    s.msr.SetTracksToRead(MSR_TR_1 | MSR_TR_2); // track 3 is not asked for
    s.msr.SetDeviceEnabled(true);
    EXPECT_EQ(s.hw.written, "ARM ");
    s.msr.SetDataEventEnabled(true);

    s.hw.send("B4111111111111111^TEST/CARD^3012101123400000000|4111111111111111=30121011234|");
    s.hw.send("999\n");
    ASSERT_TRUE(s.waitForEvents(1));
    EXPECT_EQ(s.sink.events[0].id, dispid::DataEvent);
    EXPECT_EQ(s.msr.GetTrack2Data(), "4111111111111111=30121011234");
    EXPECT_EQ(s.msr.GetTrack3Data(), "");
    EXPECT_EQ(s.msr.GetAccountNumber(), "4111111111111111");
    EXPECT_EQ(s.hw.written, "ARM REARM ") << "a command-driven reader is armed again";

    // A failed track and a failed read, each as the error event a simulated reader gives.
    s.msr.SetDataEventEnabled(true);
    s.hw.send("E|4111\n");
    ASSERT_TRUE(s.waitForEvents(2));
    EXPECT_EQ(s.sink.events[1].id, dispid::ErrorEvent);
    EXPECT_EQ(s.sink.events[1].longs.at(1), extendedCodeOf(TrackError::Parity));
    s.msr.ClearInput();
    s.hw.send("FAIL\n");
    ASSERT_TRUE(s.waitForEvents(3));
    EXPECT_EQ(s.sink.events[2].longs.at(0), OPOS_E_FAILURE);
    EXPECT_EQ(s.reader().lastReadProblem(), "the line failed");

    s.msr.SetDeviceEnabled(false);
    EXPECT_EQ(s.hw.written, "ARM REARM REARM REARM DISARM ");
    EXPECT_FALSE(s.hw.reading) << "input is read only while enabled";
}

TEST(DeviceReader, AutoDisableStopsReadingAfterTheSwipe) {
    RealReaderSession s;
    s.plugIn();
    ASSERT_EQ(s.msr.Open("Front"), OPOS_SUCCESS);
    ASSERT_EQ(s.msr.Claim(0), OPOS_SUCCESS);
    s.msr.SetAutoDisable(true);
    s.msr.SetDeviceEnabled(true);
    s.hw.send("|1234\n|5678\n");
    EXPECT_FALSE(s.msr.GetDeviceEnabled());
    EXPECT_FALSE(s.hw.reading);
    EXPECT_EQ(s.msr.GetDataCount(), 1) << "the second card came after the reader was disabled";
}

TEST(DeviceReader, UnplugAndReplugReportPowerAndResumeReading) {
    RealReaderSession s(/*powerNotify=*/true);
    s.plugIn();
    ASSERT_EQ(s.msr.Open("Front"), OPOS_SUCCESS);
    ASSERT_EQ(s.msr.Claim(0), OPOS_SUCCESS);
    s.msr.SetDeviceEnabled(true);
    ASSERT_TRUE(s.waitForEvents(1)); // online
    s.hw.send("|12");                // a swipe cut off by the unplug

    s.unplug();
    s.hw.callbacks.lost();
    ASSERT_TRUE(s.waitForEvents(2));
    EXPECT_EQ(s.sink.events[1].id, dispid::StatusUpdateEvent);
    EXPECT_EQ(s.sink.events[1].longs.at(0), OPOS_SUE_POWER_OFF_OFFLINE);
    EXPECT_EQ(s.msr.GetPowerState(), OPOS_PS_OFF_OFFLINE);
    EXPECT_FALSE(s.hw.open);
    EXPECT_TRUE(s.msr.GetDeviceEnabled()) << "the host's settings outlive the cable";

    s.plugIn();
    ASSERT_NE(s.made.devices->monitor(), nullptr);
    emit s.made.devices->monitor()->deviceAdded(QStringLiteral("tty"), QString::fromStdString(s.node));
    ASSERT_TRUE(s.waitForEvents(3));
    EXPECT_EQ(s.sink.events[2].longs.at(0), OPOS_SUE_POWER_ONLINE);
    EXPECT_EQ(s.msr.GetPowerState(), OPOS_PS_ONLINE);
    EXPECT_TRUE(s.hw.open && s.hw.reading);
    s.hw.send("34\n");
    EXPECT_EQ(s.msr.GetDataCount(), 1);
    s.msr.SetDataEventEnabled(true);
    ASSERT_TRUE(s.waitForEvents(4));
    EXPECT_EQ(s.msr.GetTrack2Data(), "") << "the cut-off swipe was dropped";
    EXPECT_EQ(s.msr.GetTrack1Data(), "34");
}

TEST(DeviceReader, ReplayFeedsTheDecoderWithTheRecordedTiming) {
    RealReaderSession s;
    ASSERT_EQ(s.msr.Open("Lab"), OPOS_SUCCESS);
    ASSERT_EQ(s.msr.Claim(0), OPOS_SUCCESS);
    s.msr.SetDeviceEnabled(true);
    ASSERT_EQ(s.msr.GetResultCode(), OPOS_SUCCESS) << "a replay reader needs no hardware";
    // Two swipes 150 ms apart, the second ended by a pause rather than a newline.
    const std::string path =
        s.writeFile("two.fake", "# two swipes\nE: 0 |1111~\nE: 150000 |2222\n");
    QElapsedTimer clock;
    clock.start();
    s.replay(path);
    EXPECT_GE(clock.elapsed(), 150 + 40 - 5) << "the recorded pause, then the reader's own";
    EXPECT_EQ(s.msr.GetDataCount(), 2) << "both swipes are in before replay returns";
    EXPECT_EQ(s.reader().lastRawText(), "|2222");

    std::string error;
    EXPECT_FALSE(s.reader().replay(s.writeFile("bad.fake", "E: zero\n"), error, [] {}));
    EXPECT_NE(error.find("line 1: not an input"), std::string::npos) << error;
    EXPECT_FALSE(s.reader().replay(s.dir.filePath("none").toStdString(), error, [] {}));
}

// A pause of hours, or of more milliseconds than a timer takes (2^31), is
// played short; the decoder still sees the recorded times, and the reader
// window and the call trace say what was shortened.
TEST(DeviceReader, ReplayShortensLongPausesAndSaysSo) {
    RealReaderSession s;
    ASSERT_EQ(s.msr.Open("Lab"), OPOS_SUCCESS);
    ASSERT_EQ(s.msr.Claim(0), OPOS_SUCCESS);
    s.msr.SetDeviceEnabled(true);
    s.reader().setReplayPauseLimit(50);
    const std::string path =
        s.writeFile("pauses.fake", "E: 0 |1111~\nE: 3600000000 |2222~\nE: 2594000000000 |3333~\n");
    QElapsedTimer clock;
    clock.start();
    s.replay(path);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_GE(clock.elapsed(), 2 * 50 - 5);
    EXPECT_EQ(s.msr.GetDataCount(), 3);
    const std::string said = "replay of " + path +
                             ": 2 pauses longer than 0.050 s (the longest 2590400.000 s) "
                             "played as 0.050 s";
    EXPECT_EQ(s.reader().notice(), said);
    EXPECT_EQ(s.sink.notes, std::vector<std::string>{said});
}

// A reader flooding a host that takes nothing (DataEventEnabled off): the
// queue stops at its bound, and what is dropped is counted and told once.
TEST(DeviceReader, AFloodIsBoundedAndCounted) {
    RealReaderSession s;
    s.plugIn();
    ASSERT_EQ(s.msr.Open("Front"), OPOS_SUCCESS);
    ASSERT_EQ(s.msr.Claim(0), OPOS_SUCCESS);
    s.msr.SetDeviceEnabled(true);
    for (int i = 0; i < 5000; ++i)
        s.hw.send("|1234\n");
    EXPECT_EQ(s.msr.GetDataCount(), static_cast<int32_t>(EventQueue::kMaxQueuedInput));
    EXPECT_EQ(s.reader().notice(), "4000 reads dropped at the input queue's limit");
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.sink.notes.size() == 2; }, 3000));
    EXPECT_EQ(s.sink.notes[0], "the application's queue of unread input is full: reads are "
                               "dropped until it takes them");
    EXPECT_EQ(s.sink.notes[1], "4000 reads dropped at the input queue's limit");

    // Taken, the queue has room again.
    s.msr.ClearInput();
    s.hw.send("|5678\n");
    EXPECT_EQ(s.msr.GetDataCount(), 1);
}

// The same framing failure again and again (a reader on the wrong baud
// rate) is one error event, the rest counted and told.
TEST(DeviceReader, RepeatedIdenticalFailuresCollapseIntoOne) {
    RealReaderSession s;
    s.plugIn();
    ASSERT_EQ(s.msr.Open("Front"), OPOS_SUCCESS);
    ASSERT_EQ(s.msr.Claim(0), OPOS_SUCCESS);
    s.msr.SetDeviceEnabled(true);
    for (int i = 0; i < 300; ++i)
        s.hw.send("FAIL\n");
    EXPECT_EQ(s.reader().notice(),
              "299 identical failures (\"the line failed\") collapsed into the one raised");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.sink.notes.empty(); }, 3000));
    EXPECT_EQ(s.sink.notes.back(),
              "299 identical failures (\"the line failed\") collapsed into the one raised");
    s.msr.SetDataEventEnabled(true);
    ASSERT_TRUE(s.waitForEvents(1));
    QTest::qWait(20);
    ASSERT_EQ(s.sink.events.size(), 1u);
    EXPECT_EQ(s.sink.events[0].id, dispid::ErrorEvent);

    // A second later it is a new burst: raised again.
    s.hw.send("FAIL\n");
    ASSERT_TRUE(s.waitForEvents(2));
    EXPECT_EQ(s.sink.events[1].id, dispid::ErrorEvent);
}

TEST(DeviceReader, RecordingCapturesWhatTheReaderSends) {
    RealReaderSession s;
    s.plugIn();
    ASSERT_EQ(s.msr.Open("Front"), OPOS_SUCCESS);
    ASSERT_EQ(s.msr.Claim(0), OPOS_SUCCESS);
    s.msr.SetDeviceEnabled(true);
    const std::string path = s.dir.filePath("bad-swipe.fake").toStdString();
    std::string error;
    ASSERT_TRUE(s.reader().startRecording(path, error)) << error;
    s.hw.send("E|1234\n");
    s.reader().stopRecording();
    s.hw.send("not recorded\n");

    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "# Fake reader\nE: 0 E|0000~\n") << "card data masked";

    // The capture plays back into the reader as the device sent it, masked.
    s.msr.ClearInput();
    s.replay(path);
    EXPECT_EQ(s.reader().lastRawText(), "E|0000");
    EXPECT_EQ(s.msr.GetState(), OPOS_S_ERROR);
}

// Record in the reader window asks for the file with a "Keep full card data"
// check box: unticked, the recording masks the card data; ticked, it keeps it
// and its header says so.
TEST(DeviceReader, RecordMasksCardDataUnlessTheTesterKeepsIt) {
    class RecordAnswerer : public korvane::testing::ScriptedAnswerer {
    public:
        std::optional<QString> answerSaveFile(const ui::SaveFileRequest& request,
                                              bool& answered) override {
            answered = true;
            checkBoxText = request.checkBoxText;
            return path;
        }
        bool answerSaveFileCheckBox(const ui::SaveFileRequest&) override { return tick; }
        QString path;
        bool tick = false;
        QString checkBoxText;
    };
    RealReaderSession s;
    s.plugIn();
    ASSERT_EQ(s.msr.Open("Front"), OPOS_SUCCESS);
    ASSERT_EQ(s.msr.Claim(0), OPOS_SUCCESS);
    s.msr.SetDeviceEnabled(true);
    DeviceReaderWindow* window = installDeviceReaderWindow(*s.made.devices);
    auto* record = window->findChild<QPushButton*>(QStringLiteral("record"));
    ASSERT_NE(record, nullptr);
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "masked");
        RecordAnswerer answerer;
        answerer.path = s.dir.filePath(keep ? QStringLiteral("kept.fake")
                                            : QStringLiteral("masked.fake"));
        answerer.tick = keep;
        record->click();
        EXPECT_EQ(answerer.checkBoxText, QStringLiteral("Keep full card data"));
        ASSERT_TRUE(s.reader().isRecording()) << window->lastMessage().toStdString();
        s.hw.send("B4012888888881881^DOE/JANE^2912|4012888888881881=2912\n");
        record->click();
        std::ifstream in(answerer.path.toStdString());
        const std::string text(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(text.find(control::kClearCardDataHeader) != std::string::npos, keep) << text;
        EXPECT_EQ(text.find("4012888888881881") != std::string::npos, keep) << text;
        if (!keep) {
            EXPECT_NE(text.find("401288000000" "1881=0000"), std::string::npos) << text;
        }
    }
    delete window;
}

// keepCardData="true" in the services file reaches the reader (its kind
// never sees the attribute); without it recordings are masked.
TEST(DeviceReader, TheServicesFileKeepsCardDataPerReader) {
    for (const char* name : {"Lab", "Kept"}) {
        SCOPED_TRACE(name);
        RealReaderSession s;
        ASSERT_EQ(s.msr.Open(name), OPOS_SUCCESS);
        EXPECT_EQ(s.reader().keepsCardData(), std::string(name) == "Kept");
        s.msr.Close();
    }
}

// A recording goes by the project's file rules: a name that is not a regular
// file (or a link to one) is refused and left alone, a link's file is written
// and the link kept, and a failed write keeps the file whole and says why.
TEST(DeviceReader, RecordingsAreWrittenWholeOrNotAtAll) {
    RealReaderSession s;
    s.plugIn();
    ASSERT_EQ(s.msr.Open("Front"), OPOS_SUCCESS);
    ASSERT_EQ(s.msr.Claim(0), OPOS_SUCCESS);
    s.msr.SetDeviceEnabled(true);
    const auto at = [&](const char* name) {
        return s.dir.filePath(QLatin1String(name)).toStdString();
    };
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(at("folder").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(at("fifo").c_str(), at("to-fifo").c_str()), 0);
    for (const char* name : {"fifo", "folder", "to-fifo"}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(s.reader().startRecording(at(name), error));
        EXPECT_EQ(error.rfind("cannot write " + at(name) + ": ", 0), 0u) << error;
        EXPECT_FALSE(s.reader().isRecording());
    }
    struct stat st {};
    ASSERT_EQ(::stat(at("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::stat(at("folder").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    s.writeFile("real.fake", "old");
    ASSERT_EQ(::symlink(at("real.fake").c_str(), at("link.fake").c_str()), 0);
    std::string error;
    ASSERT_TRUE(s.reader().startRecording(at("link.fake"), error)) << error;
    s.hw.send("|1\n");
    EXPECT_EQ(s.reader().stopRecording(), "");
    char target[512] = {};
    ASSERT_GT(::readlink(at("link.fake").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), at("real.fake")) << "the link is kept";
    std::ifstream in(at("real.fake"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "# Fake reader\nE: 0 |0~\n");

    korvane::test::SmallTmpfs fs;
    KORVANE_REQUIRE_TMPFS(fs);
    ASSERT_TRUE(s.reader().startRecording(fs.file("full.fake"), error)) << error;
    fs.fill();
    s.hw.send(std::string(8000, 'x') + "\n");
    const std::string failed = s.reader().stopRecording();
    EXPECT_NE(failed.find("the recording could not be written to " + fs.file("full.fake")),
              std::string::npos);
    EXPECT_NE(failed.find("No space left on device"), std::string::npos) << failed;
    std::ifstream kept(fs.file("full.fake"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "# Fake reader\n")
        << "the file is whole: what it had when the recording started";
}

} // namespace
} // namespace korvane::opos::testing
