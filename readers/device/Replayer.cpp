#include "Replayer.h"

#include "Recorder.h"
#include "RegularFile.h"
#include "SafeText.h"

#include <QPointer>

#include <algorithm>
#include <cstdio>

namespace korvane::readers {

namespace {

std::string seconds(int64_t us) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(us) / 1e6);
    return text;
}

} // namespace

std::unique_ptr<Replayer> Replayer::load(const std::string& path, const RecordingFormat& format,
                                         int pauseLimitMs, std::string& error) {
    const files::ReadResult file = files::readRegularFile(path, kMaxRecordingBytes);
    if (!file.ok()) {
        error = safeText(path + ": " + file.message);
        return nullptr;
    }
    std::string parseError;
    std::optional<Recording> recording = format.parse(file.bytes, parseError);
    if (!recording) {
        error = safeText(path + ": " + parseError);
        return nullptr;
    }
    std::unique_ptr<Replayer> replayer(new Replayer);
    replayer->m_recording = std::move(*recording);
    replayer->m_pauseLimitMs = pauseLimitMs;
    const std::vector<RawInput>& inputs = replayer->m_recording.inputs;
    replayer->m_playAtUs.reserve(inputs.size());
    // The formats keep every time representable.
    const int64_t maxPauseUs = int64_t{pauseLimitMs} * 1000;
    int64_t at = 0;
    int64_t longest = 0;
    std::size_t shortened = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const int64_t pause = i == 0 ? 0 : inputs[i].timeUs - inputs[i - 1].timeUs;
        if (pause > maxPauseUs) {
            ++shortened;
            longest = std::max(longest, pause);
        }
        at += std::min(pause, maxPauseUs);
        replayer->m_playAtUs.push_back(at);
    }
    if (shortened > 0)
        replayer->m_shortened = "replay of " + path + ": " + std::to_string(shortened) +
                                (shortened == 1 ? " pause" : " pauses") + " longer than " +
                                seconds(maxPauseUs) + " (the longest " + seconds(longest) +
                                ") played as " + seconds(maxPauseUs);
    return replayer;
}

void Replayer::start(std::function<void(const RawInput&)> feed, std::function<void()> fedAll) {
    m_feed = std::move(feed);
    m_fedAll = std::move(fedAll);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Replayer::feedDue);
    m_clock.start();
    feedDue();
}

void Replayer::feedDue() {
    // Copies: the reader may end the replay, and this with it, inside either.
    const auto feed = m_feed;
    const auto fedAll = m_fedAll;
    const QPointer<Replayer> alive(this);
    while (!fed()) {
        const int64_t dueUs = m_playAtUs[m_next];
        const int64_t nowUs = m_clock.nsecsElapsed() / 1000;
        if (dueUs > nowUs) {
            // At most one bounded pause away.
            m_timer.start(static_cast<int>(
                std::min<int64_t>((dueUs - nowUs + 999) / 1000, m_pauseLimitMs)));
            return;
        }
        const RawInput input = m_recording.inputs[m_next++];
        feed(input);
        if (!alive)
            return; // the reader stopped the replay
    }
    fedAll();
}

} // namespace korvane::readers
