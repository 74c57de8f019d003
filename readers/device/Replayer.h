#pragma once
// Plays a recording into a reader with its recorded timing: everything due
// goes in at once, the rest at its time on the Qt event loop. A pause longer
// than the limit is nobody swiping and is played as that long, so that a
// replay never waits for hours (the decoder still sees the recorded times).

#include "RecordingFormat.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvane::readers {

class Replayer : public QObject {
public:
    // The recording at path in format, or nullptr and error set ("path:
    // reason") when it cannot be read or parsed.
    static std::unique_ptr<Replayer> load(const std::string& path, const RecordingFormat& format,
                                          int pauseLimitMs, std::string& error);

    // What was shortened ("" when nothing was), for the tester.
    const std::string& shortenedPauses() const { return m_shortened; }

    // Feeds every input through feed at its time, then calls fedAll. The
    // replayer may be destroyed from inside feed.
    void start(std::function<void(const RawInput&)> feed, std::function<void()> fedAll);
    bool fed() const { return m_next >= m_recording.inputs.size(); }

private:
    Replayer() = default;
    void feedDue();

    Recording m_recording;
    std::vector<int64_t> m_playAtUs; // each input's time from the start, pauses bounded
    int m_pauseLimitMs = 0;
    std::string m_shortened;
    std::size_t m_next = 0;
    QElapsedTimer m_clock;
    QTimer m_timer;
    std::function<void(const RawInput&)> m_feed;
    std::function<void()> m_fedAll;
};

} // namespace korvane::readers
