#include "WedgeDecoder.h"

#include "TrackText.h"

#include <linux/input-event-codes.h>

#include <utility>

namespace korvane::readers {

WedgeDecoder::WedgeDecoder(std::unique_ptr<KeyboardLayout> layout, int gapMs)
    : m_layout(std::move(layout)), m_gapMs(gapMs) {}

void WedgeDecoder::feed(const RawInput& input, const Emit& deliver) {
    const bool dropped = input.type == EV_SYN && input.code == SYN_DROPPED;
    const bool pressed = input.type == EV_KEY && input.value == 1;
    // The recorded time tells of a pause as well as the timer does, so a
    // recording decodes the same however fast it is fed.
    if ((dropped || (pressed && !m_skipping)) && linePending() && m_haveTime &&
        input.timeUs > m_lastTimeUs &&
        input.timeUs - m_lastTimeUs > static_cast<int64_t>(m_gapMs) * 1000)
        endLine(deliver);

    if (input.type == EV_SYN) {
        if (dropped) {
            // What the kernel dropped may have been any part of the swipe.
            m_dropped = true;
            m_skipping = true;
            m_lastTimeUs = input.timeUs;
            m_haveTime = true;
        } else if (input.code == SYN_REPORT) {
            m_skipping = false;
        }
        return;
    }
    if (input.type != EV_KEY)
        return; // scan codes, LEDs and the like say nothing the keys don't
    if (input.value != 0 && input.value != 1)
        return; // 2 is autorepeat: a reader never holds a key on purpose
    if (!m_layout)
        return; // no layout could be compiled: nothing can be typed
    if (m_skipping) {
        m_layout->track(input.code, pressed);
        return;
    }
    key(input.code, input.value, deliver);
    if (pressed) {
        m_lastTimeUs = input.timeUs;
        m_haveTime = true;
    }
}

void WedgeDecoder::key(uint16_t code, int32_t value, const Emit& deliver) {
    const bool pressed = value == 1;
    if (code == KEY_ENTER || code == KEY_KPENTER) {
        m_layout->track(code, pressed);
        if (pressed)
            endLine(deliver);
        return;
    }
    append(m_layout->key(code, pressed));
}

void WedgeDecoder::append(const std::string& text) {
    if (text.empty() || m_overflow)
        return;
    if (m_text.size() + text.size() > kMaxLine) {
        // Stop storing; the line fails when it ends.
        m_overflow = true;
        return;
    }
    if (m_text.empty())
        m_text.reserve(kMaxLine); // one allocation per line, never more
    m_text += text;
}

int WedgeDecoder::pendingTimeoutMs() const {
    return linePending() ? m_gapMs : -1;
}

void WedgeDecoder::timeout(const Emit& deliver) {
    if (linePending())
        endLine(deliver);
}

void WedgeDecoder::endLine(const Emit& deliver) {
    if (m_layout)
        append(m_layout->flush()); // a dead key left waiting types itself
    if (!linePending())
        return; // an Enter with no text
    DecodedSwipe swipe;
    swipe.rawText = std::move(m_text);
    if (m_dropped) {
        swipe.read.failed = true;
        swipe.problem = "the system dropped input events from the reader during the swipe";
    } else if (m_overflow) {
        swipe.read.failed = true;
        swipe.problem =
            "the reader typed a line longer than " + std::to_string(kMaxLine) + " characters";
    } else {
        swipe.read = splitTrackText(swipe.rawText);
        if (swipe.read.tracksRead == 0) {
            swipe.read.failed = true;
            swipe.problem = "no track in what the reader typed (no %, ; or + start sentinel);"
                            " is the reader's layout set right?";
        }
    }
    m_text.clear();
    m_overflow = false;
    m_dropped = false;
    deliver(std::move(swipe));
}

void WedgeDecoder::reset() {
    m_text.clear();
    m_text.shrink_to_fit();
    m_overflow = false;
    m_dropped = false;
    m_skipping = false;
    m_haveTime = false;
    m_lastTimeUs = 0;
    if (m_layout)
        m_layout->reset();
}

} // namespace korvane::readers
