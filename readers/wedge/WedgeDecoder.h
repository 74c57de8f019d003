#pragma once
// The keyboard-wedge reader's decoder: input events (EV_KEY, EV_SYN) become
// typed text through the reader's layout; a line ends at Enter, or after a
// pause for a reader set to send no Enter, and its text is split into tracks.

#include "InputDecoder.h"
#include "KeyboardLayout.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace korvane::readers {

class WedgeDecoder : public InputDecoder {
public:
    // Longest line kept, in bytes of typed text; a longer one fails as a whole.
    static constexpr size_t kMaxLine = 4096;

    // gapMs: the pause after the last key that ends a line without Enter.
    WedgeDecoder(std::unique_ptr<KeyboardLayout> layout, int gapMs);

    void feed(const RawInput& input, const Emit& deliver) override;
    int pendingTimeoutMs() const override;
    void timeout(const Emit& deliver) override;
    void reset() override;

    // The text of the line in progress, as stored (never above kMaxLine).
    const std::string& pendingText() const { return m_text; }

private:
    void key(uint16_t code, int32_t value, const Emit& deliver);
    void append(const std::string& text);
    void endLine(const Emit& deliver);
    bool linePending() const { return !m_text.empty() || m_overflow || m_dropped; }

    std::unique_ptr<KeyboardLayout> m_layout;
    int m_gapMs;
    std::string m_text;
    bool m_overflow = false; // the line went past kMaxLine
    bool m_dropped = false;  // the kernel dropped events during the line
    bool m_skipping = false; // after SYN_DROPPED, until the next SYN_REPORT
    bool m_haveTime = false;
    int64_t m_lastTimeUs = 0; // of the last key that typed into the line
};

} // namespace korvane::readers
