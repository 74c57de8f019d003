#include "KeystrokeMask.h"

#include "KeyboardLayout.h"
#include "TrackText.h"
#include "WedgeDecoder.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>

namespace korvane::readers {

namespace {

constexpr std::array<uint16_t, 10> kKeypadDigits = {KEY_KP0, KEY_KP1, KEY_KP2, KEY_KP3, KEY_KP4,
                                                     KEY_KP5, KEY_KP6, KEY_KP7, KEY_KP8, KEY_KP9};
// The keys a layout may type a character with.
constexpr uint16_t kLastKey = 255;

// Follows keys exactly as WedgeDecoder takes them, keeping for each byte of a
// line the input that typed it, so that masked text can be traced back to
// keys.
class LineFollower {
public:
    struct Line {
        std::string text;
        std::vector<long> from; // per byte: the input's index, -1 for none
    };

    LineFollower(KeyboardLayout& layout, int gapMs) : m_layout(layout), m_gapMs(gapMs) {}

    // Takes input index; returns what it typed into a line.
    std::string feed(const RawInput& input, long index) {
        const bool dropped = input.type == EV_SYN && input.code == SYN_DROPPED;
        const bool pressed = input.type == EV_KEY && input.value == 1;
        if ((dropped || (pressed && !m_skipping)) && pending() && m_haveTime &&
            input.timeUs > m_lastTimeUs &&
            input.timeUs - m_lastTimeUs > static_cast<int64_t>(m_gapMs) * 1000)
            endLine();
        if (input.type == EV_SYN) {
            if (dropped) {
                m_dropped = m_skipping = m_haveTime = true;
                m_lastTimeUs = input.timeUs;
            } else if (input.code == SYN_REPORT) {
                m_skipping = false;
            }
            return {};
        }
        if (input.type != EV_KEY || (input.value != 0 && input.value != 1))
            return {};
        if (m_skipping) {
            if (pressed && !m_layout.typedBy(input.code).empty())
                unstored.push_back(index);
            m_layout.track(input.code, pressed);
            return {};
        }
        std::string typed;
        if (input.code == KEY_ENTER || input.code == KEY_KPENTER) {
            m_layout.track(input.code, pressed);
            if (pressed)
                endLine();
        } else {
            typed = m_layout.key(input.code, pressed);
            append(typed, index);
        }
        if (pressed) {
            m_lastTimeUs = input.timeUs;
            m_haveTime = true;
        }
        return typed;
    }

    // The input has ended: so does the line in progress.
    void finish() {
        if (pending())
            endLine();
    }

    bool skipping() const { return m_skipping; }

    std::vector<Line> lines;
    // Inputs that typed what no line stored (after an overflow, or while
    // input dropped by the kernel was being skipped).
    std::vector<long> unstored;

private:
    bool pending() const { return !m_line.text.empty() || m_overflow || m_dropped; }

    void append(const std::string& text, long index) {
        if (text.empty())
            return;
        if (m_overflow || m_line.text.size() + text.size() > WedgeDecoder::kMaxLine) {
            m_overflow = true;
            unstored.push_back(index);
            return;
        }
        m_line.text += text;
        m_line.from.insert(m_line.from.end(), text.size(), index);
    }

    void endLine() {
        append(m_layout.flush(), -1);
        if (!pending())
            return;
        lines.push_back(std::move(m_line));
        m_line = {};
        m_overflow = m_dropped = false;
    }

    KeyboardLayout& m_layout;
    int m_gapMs;
    Line m_line;
    bool m_overflow = false;
    bool m_dropped = false;
    bool m_skipping = false;
    bool m_haveTime = false;
    int64_t m_lastTimeUs = 0;
};

// Writes the masked inputs, following them as the decoder will.
class MaskedTypist {
public:
    MaskedTypist(KeyboardLayout& layout, int gapMs) : m_layout(layout), m_follower(layout, gapMs) {}

    std::string emit(const RawInput& input) {
        if (input.type == EV_KEY && (input.code == KEY_LEFTSHIFT || input.code == KEY_RIGHTSHIFT)) {
            if (input.value == 0)
                m_shifts.erase(input.code);
            else
                m_shifts.insert(input.code);
        }
        out.push_back(input);
        return m_follower.feed(input, -1);
    }

    // Types text at time us in place of a key.
    void type(std::string_view text, int64_t us) {
        if (m_follower.skipping()) {
            tap(KEY_KP0, us); // nothing is typed while input is skipped
            return;
        }
        if (m_layout.composing()) {
            // A dead key waits: a space types it on its own, as the clear
            // key after it did.
            const std::string dead = tap(KEY_SPACE, us);
            if (text.starts_with(dead))
                text.remove_prefix(dead.size());
        }
        for (const char c : text)
            typeCharacter(c, us);
    }

    std::vector<RawInput> out;

private:
    std::string tap(uint16_t code, int64_t us) {
        std::string typed = emit(RawInput{us, EV_KEY, code, 1, {}});
        typed += emit(RawInput{us, EV_KEY, code, 0, {}});
        return typed;
    }

    uint16_t keyTyping(char c) const {
        const std::string wanted(1, c);
        for (uint16_t code = 1; code <= kLastKey; ++code) {
            if (code == KEY_ENTER || code == KEY_KPENTER)
                continue;
            if (m_layout.typedBy(code) == wanted)
                return code;
        }
        return 0;
    }

    void typeCharacter(char c, int64_t us) {
        if (c >= '0' && c <= '9') {
            tap(kKeypadDigits[static_cast<size_t>(c - '0')], us);
            return;
        }
        if (const uint16_t code = keyTyping(c)) {
            tap(code, us);
            return;
        }
        // Only the other Shift state may reach it: tried without pressing.
        const std::set<uint16_t> held = m_shifts;
        const std::set<uint16_t> toggled = held.empty() ? std::set<uint16_t>{KEY_LEFTSHIFT} : held;
        for (const uint16_t s : toggled)
            m_layout.track(s, held.empty());
        const uint16_t code = keyTyping(c);
        for (const uint16_t s : toggled)
            m_layout.track(s, !held.empty());
        if (code == 0) {
            tap(KEY_KP0, us); // the length at least stays
            return;
        }
        for (const uint16_t s : toggled)
            emit(RawInput{us, EV_KEY, s, held.empty() ? 1 : 0, {}});
        tap(code, us);
        for (const uint16_t s : toggled)
            emit(RawInput{us, EV_KEY, s, held.empty() ? 0 : 1, {}});
    }

    KeyboardLayout& m_layout;
    LineFollower m_follower;
    std::set<uint16_t> m_shifts;
};

std::unique_ptr<KeyboardLayout> layoutNamed(std::string_view name) {
    std::string error;
    auto layout = KeyboardLayout::create(name, error);
    if (!layout) // as the decoder does
        layout = KeyboardLayout::create("us", error);
    return layout;
}

} // namespace

std::vector<RawInput> maskKeystrokes(std::string_view layoutName, int gapMs,
                                     const std::vector<RawInput>& inputs) {
    const std::unique_ptr<KeyboardLayout> clear = layoutNamed(layoutName);
    const std::unique_ptr<KeyboardLayout> masked = layoutNamed(layoutName);
    if (!clear || !masked) {
        // No layout at all: the decoder types nothing, and no key is kept.
        std::vector<RawInput> out;
        for (RawInput input : inputs) {
            if (input.type == EV_MSC)
                continue;
            if (input.type == EV_KEY)
                input.code = KEY_KP0;
            out.push_back(input);
        }
        return out;
    }

    // What each input typed, and what it must type once masked.
    LineFollower follower(*clear, gapMs);
    for (size_t i = 0; i < inputs.size(); ++i)
        follower.feed(inputs[i], static_cast<long>(i));
    follower.finish();
    std::vector<std::string> typed(inputs.size()), wanted(inputs.size());
    for (const LineFollower::Line& line : follower.lines) {
        const std::string text = maskTrackText(line.text);
        for (size_t b = 0; b < line.text.size(); ++b) {
            if (line.from[b] < 0)
                continue; // a dead key typed at the line's end stays as it is
            const auto i = static_cast<size_t>(line.from[b]);
            typed[i] += line.text[b];
            wanted[i] += text[b];
        }
    }
    // What no line stored still names digits: a keypad 0 instead.
    std::vector<bool> unstored(inputs.size(), false);
    for (const long i : follower.unstored)
        unstored[static_cast<size_t>(i)] = true;

    MaskedTypist typist(*masked, gapMs);
    std::set<uint16_t> replaced; // keys pressed in clear whose press was replaced
    for (size_t i = 0; i < inputs.size(); ++i) {
        const RawInput& input = inputs[i];
        if (input.type == EV_MSC)
            continue; // a scan code names the key
        if (input.type == EV_KEY && replaced.count(input.code) != 0) {
            if (input.value == 0)
                replaced.erase(input.code);
            continue; // its repeats and release went with it
        }
        if (input.type == EV_KEY && input.value == 1 && (unstored[i] || typed[i] != wanted[i])) {
            typist.type(unstored[i] ? std::string_view("0") : std::string_view(wanted[i]),
                        input.timeUs);
            replaced.insert(input.code);
            continue;
        }
        typist.emit(input);
    }
    return std::move(typist.out);
}

} // namespace korvane::readers
