#include "DeviceSource.h"

#include "OposCodes.h"
#include "Recorder.h"
#include "Replayer.h"
#include "SafeText.h"
#include "DeviceMatch.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace korvane::readers {

using namespace opos_codes;

DeviceSource::DeviceSource(DeviceReaderEntry entry, DeviceAddress address, const DeviceKind& kind,
                           ReaderCapabilities capabilities, HotplugMonitor* monitor,
                           ReaderSet& set)
    : SetSource(set), m_entry(std::move(entry)), m_address(std::move(address)), m_kind(kind),
      m_capabilities(std::move(capabilities)), m_monitor(monitor),
      m_decoder(kind.makeDecoder(m_entry)),
      m_channel(kind.makeChannel(m_entry)), m_timeout(new QTimer(this)),
      m_burstEnd(new QTimer(this)) {
    m_burstEnd->setSingleShot(true);
    m_burstEnd->setInterval(1000);
    connect(m_burstEnd, &QTimer::timeout, this, &DeviceSource::endBurst);
    m_timeout->setSingleShot(true);
    m_timeout->setTimerType(Qt::PreciseTimer);
    connect(m_timeout, &QTimer::timeout, this, [this] {
        decode([this](const InputDecoder::Emit& deliver) { m_decoder->timeout(deliver); });
        finishReplayWhenDecoded();
    });
    if (m_monitor) {
        connect(m_monitor, &HotplugMonitor::deviceAdded, this, &DeviceSource::deviceAdded);
        connect(m_monitor, &HotplugMonitor::deviceRemoved, this, &DeviceSource::deviceRemoved);
    }
    watchLinkFolder();
}

void DeviceSource::watchLinkFolder() {
    // Nodes under /dev come and go with udev events. A link elsewhere (the
    // one socat makes to a port served over the network) has none: its folder
    // is watched instead, so that the reader comes back when the link does.
    if (m_address.kind != DeviceAddress::Kind::Path)
        return;
    const QString folder = QFileInfo(QString::fromStdString(m_address.path)).absolutePath();
    if (folder == QLatin1String("/dev") || folder.startsWith(QLatin1String("/dev/")) ||
        !QFileInfo(folder).isDir())
        return;
    auto* watcher = new QFileSystemWatcher(this);
    if (watcher->addPath(folder))
        connect(watcher, &QFileSystemWatcher::directoryChanged, this,
                [this] { deviceAdded(QString::fromStdString(m_kind.subsystem()), {}); });
}

DeviceSource::~DeviceSource() {
    closeDevice();
}

void DeviceSource::stopping() {
    closeDevice();
    if (std::string failed = stopRecording(); !failed.empty())
        tell(std::move(failed));
    if (m_replay) {
        // Whoever waits for the replay is not left waiting for a closed reader.
        auto done = std::move(m_replayDone);
        m_replay.reset();
        if (done)
            done();
    }
}

// ---- Claim, Enable and the device ----

int32_t DeviceSource::openDevice() {
    if (isReplayOnly()) {
        if (!m_pulled)
            return OPOS_SUCCESS;
        m_deviceProblem = "the reader is unplugged";
        return OPOS_E_NOHARDWARE;
    }
    if (m_channel && m_channel->isOpen())
        return OPOS_SUCCESS;
    // Paths and device strings come from outside: every problem is made safe to show.
    std::string unreachable;
    const std::optional<std::string> node =
        locateDevice(m_address, m_kind, &unreachable);
    if (!node) {
        m_deviceProblem =
            safeText(unreachable.empty() ? "the reader " + m_address.text() + " is not attached"
                                         : unreachable);
        return OPOS_E_NOHARDWARE;
    }
    m_node = *node;
    DeviceChannel::Callbacks callbacks;
    callbacks.input = [this](const RawInput& raw) { input(raw); };
    callbacks.lost = [this] { deviceLost(); };
    const OpenResult opened = m_channel->open(m_node, std::move(callbacks));
    const std::string message = safeText(opened.message);
    switch (opened.failure) {
    case OpenFailure::None:
        m_deviceProblem.clear();
        return OPOS_SUCCESS;
    case OpenFailure::Busy:
        m_deviceProblem = message;
        return OPOS_E_TIMEOUT;
    case OpenFailure::Permission:
        m_deviceProblem = message + ". " + m_kind.permissionHint();
        return OPOS_E_NOHARDWARE;
    case OpenFailure::Absent:
    case OpenFailure::Other:
        m_deviceProblem = message;
        return OPOS_E_NOHARDWARE;
    }
    return OPOS_E_NOHARDWARE;
}

void DeviceSource::closeDevice() {
    m_timeout->stop();
    if (m_channel && m_channel->isOpen())
        m_channel->close();
    m_decoder->reset();
}

int32_t DeviceSource::claimDevice(int32_t /*timeoutMs*/) {
    // An absent or unreadable reader may still be claimed: it is taken when
    // it appears, and Enable says what is missing. Only a reader another
    // program holds refuses the claim.
    const int32_t opened = openDevice();
    if (opened == OPOS_E_TIMEOUT) {
        std::fprintf(stderr, "%s: %s\n", m_entry.name.c_str(), m_deviceProblem.c_str());
        changed();
        return opened;
    }
    m_claimed = true;
    m_offline = false;
    changed();
    return OPOS_SUCCESS;
}

void DeviceSource::releaseDevice() {
    m_claimed = false;
    m_enabled = false;
    m_offline = false;
    closeDevice();
    changed();
}

int32_t DeviceSource::enableDevice() {
    const int32_t opened = openDevice();
    if (opened != OPOS_SUCCESS) {
        std::fprintf(stderr, "%s: %s\n", m_entry.name.c_str(), m_deviceProblem.c_str());
        changed();
        return OPOS_E_NOHARDWARE;
    }
    m_enabled = true;
    m_offline = false;
    // As a freshly plugged keyboard: no modifier or lock carried over.
    m_decoder->reset();
    setReading(true);
    changed();
    return OPOS_SUCCESS;
}

void DeviceSource::disableDevice() {
    setReading(false);
    m_enabled = false;
    m_timeout->stop();
    m_decoder->reset();
    changed();
}

void DeviceSource::setReading(bool on) {
    if (!m_channel || !m_channel->isOpen())
        return;
    if (on) {
        m_channel->setReading(true);
        if (const std::string command = m_decoder->armCommand(); !command.empty())
            m_channel->write(command);
    } else {
        if (const std::string command = m_decoder->disarmCommand(); !command.empty())
            m_channel->write(command);
        m_channel->setReading(false);
    }
}

std::string DeviceSource::busyWith() const {
    if (m_replay)
        return "the reader " + m_entry.name + " is still playing a recording";
    if (m_timeout->isActive())
        return "the reader " + m_entry.name + " is still reading a swipe";
    return {};
}

void DeviceSource::tell(std::string text) {
    text = safeText(text);
    std::fprintf(stderr, "%s: %s\n", m_entry.name.c_str(), text.c_str());
    if (sink())
        sink()->note(text);
    m_notice = std::move(text);
    changed();
}

namespace {

// "3 reads dropped at the input queue's limit; 5 identical failures ("...")
// collapsed into the one raised".
std::string burstText(uint64_t dropped, uint64_t collapsed, const std::string& problem) {
    std::string text;
    if (dropped != 0)
        text = std::to_string(dropped) + (dropped == 1 ? " read" : " reads") +
               " dropped at the input queue's limit";
    if (collapsed != 0)
        text += (text.empty() ? "" : "; ") + std::to_string(collapsed) + " identical " +
                (collapsed == 1 ? "failure" : "failures") + " (\"" + problem +
                "\") collapsed into the one raised";
    return text;
}

} // namespace

void DeviceSource::countInBurst(uint64_t& counter) {
    ++counter;
    m_burstEnd->start();
    m_notice = burstText(m_droppedReads, m_collapsedFailures, m_lastReadProblem);
    // Shown a few times a second however fast they come.
    if (!m_burstShown.isValid() || m_burstShown.elapsed() >= 250) {
        m_burstShown.start();
        changed();
    }
}

void DeviceSource::endBurst() {
    if (m_droppedReads == 0 && m_collapsedFailures == 0)
        return;
    std::string text = burstText(m_droppedReads, m_collapsedFailures, m_lastReadProblem);
    m_droppedReads = 0;
    m_collapsedFailures = 0;
    m_burstShown.invalidate();
    tell(std::move(text));
}

bool DeviceSource::isHeld() const {
    return m_channel && m_channel->isOpen();
}

std::string DeviceSource::readerText() const {
    return m_kind.name() + " reader " +
           (isReplayOnly() ? std::string("fed by recordings")
                           : "on " + (m_node.empty() ? m_address.text() : m_node));
}

// ---- CheckHealth ----

HealthReport DeviceSource::checkHealth(int32_t level) {
    const std::string head = level == OPOS_CH_INTERNAL   ? "Internal HCheck: "
                             : level == OPOS_CH_EXTERNAL ? "External HCheck: "
                                                         : "Interactive HCheck: ";
    if (m_offline || m_pulled)
        return {OPOS_E_OFFLINE, head + "Failed: the " + readerText() + " is unplugged"};
    if (isReplayOnly())
        return interactively(level, head,
                             readerText() + ", present (plugged in); no device to check");
    if (!isHeld())
        return {OPOS_E_NOHARDWARE,
                head + "Failed: " + (m_deviceProblem.empty() ? readerText() + " is not held"
                                                             : m_deviceProblem)};
    // Still the device the services file names, at the node held.
    std::string unreachable;
    const std::optional<std::string> node =
        locateDevice(m_address, m_kind, &unreachable);
    if (!node || *node != m_node)
        return {OPOS_E_OFFLINE,
                head + "Failed: " +
                    safeText(m_node + " is no longer the reader " + m_address.text() +
                             (node                  ? " (it is now " + *node + ")"
                              : unreachable.empty() ? " (not attached)"
                                                    : " (" + unreachable + ")"))};
    std::string found = readerText() + " held, still the device " + m_address.text();
    if (level != OPOS_CH_INTERNAL) {
        const DeviceChannel::Check check = m_channel->checkDevice();
        if (!check.ok)
            return {OPOS_E_FAILURE, head + "Failed: " + check.text};
        if (!check.text.empty())
            found += "; " + check.text;
    }
    return interactively(level, head, found);
}

HealthReport DeviceSource::interactively(int32_t level, const std::string& head,
                                         const std::string& found) {
    if (level != OPOS_CH_INTERACTIVE || !m_interactiveCheck)
        return {OPOS_SUCCESS, head + "Successful: " + found};
    const HealthReport swiped = m_interactiveCheck(*this);
    if (swiped.resultCode != OPOS_SUCCESS)
        return {swiped.resultCode, head + "Failed: " + swiped.text};
    return {OPOS_SUCCESS, head + "Successful: " + found + "; " + swiped.text};
}

// ---- Hot-plug ----

void DeviceSource::deviceLost() {
    // The channel may have closed itself already when it noticed; udev may tell
    // again afterwards.
    if (!m_claimed || m_offline)
        return;
    closeDevice();
    m_offline = true;
    m_deviceProblem = "the reader was unplugged";
    if (m_enabled && sink())
        sink()->statusUpdate(OPOS_SUE_POWER_OFF_OFFLINE);
    changed();
}

void DeviceSource::deviceRemoved(const QString& subsystem, const QString& node) {
    if (subsystem.toStdString() == m_kind.subsystem() && isHeld() && node.toStdString() == m_node)
        deviceLost();
}

void DeviceSource::deviceAdded(const QString& subsystem, const QString& /*node*/) {
    if (subsystem.toStdString() != m_kind.subsystem() || !m_claimed || isHeld() || isReplayOnly())
        return;
    if (openDevice() != OPOS_SUCCESS) {
        changed();
        return;
    }
    backOnline();
}

void DeviceSource::backOnline() {
    // Back as the host left it: read again if enabled, and say so.
    if (m_enabled) {
        setReading(true);
        if (m_offline && sink())
            sink()->statusUpdate(OPOS_SUE_POWER_ONLINE);
    }
    m_offline = false;
    changed();
}

bool DeviceSource::unplug() {
    if (!isReplayOnly())
        return false;
    if (m_pulled)
        return true;
    m_pulled = true;
    if (m_claimed)
        deviceLost();
    else
        closeDevice();
    changed();
    return true;
}

bool DeviceSource::plug() {
    if (!isReplayOnly())
        return false;
    if (!m_pulled)
        return true;
    m_pulled = false;
    m_deviceProblem.clear();
    if (m_claimed)
        backOnline();
    changed();
    return true;
}

// ---- Input ----

void DeviceSource::input(const RawInput& raw) {
    if (m_pulled)
        return; // nothing comes down a cable that is out
    if (m_recording && !m_recording->add(raw)) {
        const std::string path = m_recording->path();
        std::string failed = stopRecording();
        tell(failed.empty() ? "the recording " + path + " reached " +
                                  std::to_string(kMaxRecordingBytes >> 20) + " MiB and was stopped"
                            : std::move(failed));
    }
    decode([this, &raw](const InputDecoder::Emit& deliver) { m_decoder->feed(raw, deliver); });
}

void DeviceSource::decode(const std::function<void(const InputDecoder::Emit&)>& step) {
    // Swipes are handed on after the decoder has finished its step: the
    // service may disable the reader (AutoDisable), which resets the decoder.
    std::vector<DecodedSwipe> swipes;
    step([&swipes](DecodedSwipe s) { swipes.push_back(std::move(s)); });
    armTimeout();
    for (DecodedSwipe& swipe : swipes)
        decoded(std::move(swipe));
}

void DeviceSource::armTimeout() {
    const int ms = m_decoder->pendingTimeoutMs();
    if (ms >= 0)
        m_timeout->start(ms);
    else
        m_timeout->stop();
}

void DeviceSource::decoded(DecodedSwipe swipe) {
    // The same failure again within a second is the same flood: counted, not
    // raised again.
    if (swipe.read.failed && !swipe.problem.empty() && swipe.problem == m_lastReadProblem &&
        m_burstEnd->isActive()) {
        countInBurst(m_collapsedFailures);
        return;
    }
    if (swipe.read.failed)
        m_burstEnd->start();
    m_lastRaw = std::move(swipe.rawText);
    m_lastReadProblem = std::move(swipe.problem);
    if (!m_lastReadProblem.empty())
        std::fprintf(stderr, "%s: %s\n", m_entry.name.c_str(), m_lastReadProblem.c_str());
    // The host asked for some tracks only (TracksToRead): the others are not read.
    CardRead read = std::move(swipe.read);
    for (int t = 0; t < kTrackCount; ++t) {
        if (m_settings.tracks & (1u << t))
            continue;
        const auto i = static_cast<std::size_t>(t);
        read.tracksRead &= ~(1u << t);
        read.tracks[i].clear();
        read.errors[i] = TrackError::None;
        if (read.sealed) {
            read.sealed->cipherHex[i].clear();
            read.sealed->clearLengths[i] = 0;
        }
    }
    // Nothing found on any track asked for is a read error, never empty data.
    markNothingFound(read, m_settings.tracks & readableTracks(m_capabilities));
    if (m_capture) {
        const auto capture = m_capture; // it may end the capture
        capture(read);
    } else if (sink()) {
        const SwipeOutcome outcome = sink()->cardRead(read);
        if (outcome == SwipeOutcome::NotEnabled || outcome == SwipeOutcome::NotAuthenticated) {
            ++m_swipesNotTaken;
            m_lastRefusal = outcome;
        } else if (outcome == SwipeOutcome::Dropped) {
            if (m_droppedReads == 0)
                tell("the application's queue of unread input is full: reads are dropped "
                     "until it takes them");
            countInBurst(m_droppedReads);
        }
    }
    if (m_enabled && isHeld())
        if (const std::string command = m_decoder->rearmCommand(); !command.empty())
            m_channel->write(command);
    changed();
}

// ---- Replay and recording ----

bool DeviceSource::replay(const std::string& path, std::string& error, std::function<void()> done) {
    if (m_replay) {
        error = "a recording is already playing";
        return false;
    }
    std::unique_ptr<Replayer> replayer =
        Replayer::load(path, m_kind.recordingFormat(), m_replayPauseLimitMs, error);
    if (!replayer)
        return false;
    m_swipesNotTaken = 0;
    // Each recording starts from a freshly plugged reader: a Shift or Caps
    // Lock left on by the last one does not spoil it.
    m_timeout->stop();
    m_decoder->reset();
    if (!replayer->shortenedPauses().empty())
        tell(replayer->shortenedPauses());
    m_replay = std::move(replayer);
    m_replayDone = std::move(done);
    m_replay->start([this](const RawInput& raw) { input(raw); },
                    [this] { finishReplayWhenDecoded(); });
    return true;
}

void DeviceSource::finishReplayWhenDecoded() {
    // Done once every input is in and no swipe waits for its pause to end.
    if (!m_replay || !m_replay->fed() || m_decoder->pendingTimeoutMs() >= 0)
        return;
    auto done = std::move(m_replayDone);
    m_replay.reset();
    changed();
    if (done)
        done();
}

bool DeviceSource::startRecording(const std::string& path, std::string& error,
                                  bool keepCardData) {
    if (std::string failed = stopRecording(); !failed.empty())
        tell(std::move(failed));
    DeviceIdentity identity;
    if (isHeld())
        identity = m_channel->identity();
    if (identity.name.empty())
        identity.name = m_entry.name;
    m_recording =
        Recorder::start(path, m_kind, m_entry, identity, keepCardData || m_keepCardData, error);
    if (!m_recording)
        return false;
    changed();
    return true;
}

std::string DeviceSource::stopRecording() {
    if (!m_recording)
        return {};
    const std::unique_ptr<Recorder> recorder = std::move(m_recording);
    changed();
    return recorder->write();
}

} // namespace korvane::readers
