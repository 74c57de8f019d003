#pragma once
// One open real reader: the shared life of every kind. Claim opens the device
// and takes it exclusively, Enable starts reading, Release and Close let go.
// Replay (Replayer) and recording (Recorder) feed and follow its input.
// What the device sends (or a recording replays) goes through the kind's
// decoder and reaches the MSR service as a CardRead, exactly as a simulated
// swipe does. Hot-plug: unplugged (or its link hung up), the reader stops
// and reports itself offline; plugged back (or linked again), it is opened
// and read again as the host left it.

#include "DeviceAddress.h"
#include "DeviceKind.h"
#include "ReaderSet.h"
#include "Recorder.h"
#include "Replayer.h"
#include "UdevDevices.h"

#include <QElapsedTimer>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QTimer;

namespace korvane::readers {

class DeviceSource : public QObject, public SetSource {
    Q_OBJECT
public:
    // monitor may be null (no hot-plug). set is told when the service starts
    // and stops this source, and of every change a panel may show.
    DeviceSource(DeviceReaderEntry entry, DeviceAddress address, const DeviceKind& kind,
                 ReaderCapabilities capabilities, HotplugMonitor* monitor, ReaderSet& set);
    ~DeviceSource() override;

    // ReaderSource
    const ReaderCapabilities& capabilities() const override { return m_capabilities; }
    void applySettings(const ReadSettings& settings) override { m_settings = settings; }
    int32_t claimDevice(int32_t timeoutMs) override;
    void releaseDevice() override;
    int32_t enableDevice() override;
    void disableDevice() override;
    HealthReport checkHealth(int32_t level) override;
    std::string busyWith() const override;

    // The tester's side.
    const std::string& name() const { return m_entry.name; }
    const DeviceReaderEntry& entry() const { return m_entry; }
    const DeviceKind& kind() const { return m_kind; }
    bool isReplayOnly() const { return m_address.kind == DeviceAddress::Kind::Replay; }
    // The node in use or last found ("" when never found).
    const std::string& deviceNode() const { return m_node; }
    bool isHeld() const; // open and taken exclusively (grabbed, locked)
    // What went wrong last with the device, and how to fix it ("" when fine).
    const std::string& deviceProblem() const { return m_deviceProblem; }
    // The raw text of the last swipe as received, and why it failed, if it did.
    const std::string& lastRawText() const { return m_lastRaw; }
    const std::string& lastReadProblem() const { return m_lastReadProblem; }

    // Plays a recording of this kind's format through the decoder, with its
    // recorded timing, a pause longer than kMaxReplayPauseMs played as that
    // long (the decoder still sees the recorded times). done runs once every
    // input is fed and the swipe it ended, if any, is decoded. False and error
    // set when the file cannot be read or parsed; nothing is fed then.
    static constexpr int kMaxReplayPauseMs = 5000;
    void setReplayPauseLimit(int milliseconds) { m_replayPauseLimitMs = milliseconds; } // tests
    bool replay(const std::string& path, std::string& error, std::function<void()> done);
    bool isReplaying() const { return m_replay != nullptr; }
    // Swipes the host did not take since the last replay started (the device
    // not enabled, for one), and why the last of them was not taken.
    int swipesNotTaken() const { return m_swipesNotTaken; }
    SwipeOutcome lastRefusal() const { return m_lastRefusal; }

    // A reader fed by recordings, unplugged and plugged back as hardware is:
    // lost while claimed (offline, reported when PowerNotify is on), nothing
    // it sends arrives, and back as the host left it. False for a reader on a
    // device, which only its cable unplugs.
    bool unplug();
    bool plug();
    bool isUnplugged() const { return m_pulled; }
    // One input as if the device had just sent it, for tests and benchmarks
    // that must time or place a single input.
    void feed(const RawInput& raw) { input(raw); }

    // The interactive CheckHealth: asks the tester for a swipe and says what
    // was read (resultCode 0) or why not. Without one, the interactive level
    // checks what the external one does.
    using InteractiveCheck = std::function<HealthReport(DeviceSource&)>;
    void setInteractiveCheck(InteractiveCheck check) { m_interactiveCheck = std::move(check); }
    // While set, each swipe goes here instead of to the host (the check's swipe).
    void captureSwipes(std::function<void(const CardRead&)> capture) {
        m_capture = std::move(capture);
    }

    // Records every input the reader receives (device or replay) in the
    // kind's recording format until stopRecording(), which writes the file
    // whole (only a regular file or a link to one is replaced); false and
    // error set when the name cannot take it. The card data in it is masked
    // (DeviceKind::maskCardData) unless keepCardData or the reader's own
    // setting keeps it in clear, which the file's header then says.
    bool startRecording(const std::string& path, std::string& error, bool keepCardData = false);
    // keepCardData="true" in the services file: every recording in clear.
    void setKeepCardData(bool keep) { m_keepCardData = keep; }
    bool keepsCardData() const { return m_keepCardData; }
    // Empty when written, else why not.
    std::string stopRecording();
    bool isRecording() const { return m_recording != nullptr; }

    // What the reader last did by itself that the tester should know (a
    // replayed pause shortened, reads dropped, a recording stopped); it also
    // goes to the call trace. "" when nothing.
    const std::string& notice() const { return m_notice; }

private:
    void stopping() override;

    int32_t openDevice();
    void closeDevice();
    void input(const RawInput& raw);
    // Runs one step of the decoder (input or timeout), then hands on its swipes.
    void decode(const std::function<void(const InputDecoder::Emit&)>& step);
    void decoded(DecodedSwipe swipe);
    void armTimeout();
    void deviceLost();
    void backOnline();
    // The interactive level's swipe, after the checks that found found.
    HealthReport interactively(int32_t level, const std::string& head, const std::string& found);
    // "wedge reader on /dev/input/event5", "serial reader fed by recordings".
    std::string readerText() const;
    void deviceAdded(const QString& subsystem, const QString& node);
    void watchLinkFolder();
    void deviceRemoved(const QString& subsystem, const QString& node);
    void finishReplayWhenDecoded();
    void setReading(bool on);
    void tell(std::string text);
    // A flood (a reader on the wrong baud rate, a full queue): identical
    // failures collapsed and reads dropped are counted, shown as they come
    // and told in one line when a second passes without another.
    void countInBurst(uint64_t& counter);
    void endBurst();

    DeviceReaderEntry m_entry;
    DeviceAddress m_address;
    const DeviceKind& m_kind;
    ReaderCapabilities m_capabilities;
    HotplugMonitor* m_monitor;
    std::unique_ptr<InputDecoder> m_decoder;
    std::unique_ptr<DeviceChannel> m_channel;
    QTimer* m_timeout;
    ReadSettings m_settings;
    bool m_claimed = false;
    bool m_enabled = false;
    bool m_offline = false; // unplugged while claimed
    bool m_pulled = false;  // a replayed reader's cable is out
    int m_swipesNotTaken = 0;
    SwipeOutcome m_lastRefusal = SwipeOutcome::Queued;
    std::string m_node;
    std::string m_deviceProblem;
    std::string m_lastRaw;
    std::string m_lastReadProblem;
    std::string m_notice;
    int m_replayPauseLimitMs = kMaxReplayPauseMs;
    QTimer* m_burstEnd;
    QElapsedTimer m_burstShown;
    uint64_t m_collapsedFailures = 0; // in this burst
    uint64_t m_droppedReads = 0;      // in this burst
    std::unique_ptr<Replayer> m_replay;
    std::function<void()> m_replayDone;
    InteractiveCheck m_interactiveCheck;
    std::function<void(const CardRead&)> m_capture;
    std::unique_ptr<Recorder> m_recording;
    bool m_keepCardData = false;
};

} // namespace korvane::readers
