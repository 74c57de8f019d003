#pragma once
// What the wedge tests share: a decoder with a layout, events built by hand,
// and feeding a whole list of inputs through a decoder.

#include "WedgeDecoder.h"

#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace korvane::readers::test {

inline std::unique_ptr<WedgeDecoder> makeDecoder(const char* layout = "us", int gapMs = 250) {
    std::string error;
    auto keys = KeyboardLayout::create(layout, error);
    EXPECT_TRUE(keys) << error;
    return std::make_unique<WedgeDecoder>(std::move(keys), gapMs);
}

inline RawInput event(uint16_t type, uint16_t code, int32_t value, int64_t timeUs = 0) {
    RawInput in;
    in.type = type;
    in.code = code;
    in.value = value;
    in.timeUs = timeUs;
    return in;
}

// Feeds every input, then lets the pause end a line still open, as the
// device source's timer does.
inline std::vector<DecodedSwipe> decodeAll(InputDecoder& decoder,
                                           const std::vector<RawInput>& inputs) {
    std::vector<DecodedSwipe> out;
    const InputDecoder::Emit deliver = [&out](DecodedSwipe s) { out.push_back(std::move(s)); };
    for (const RawInput& in : inputs)
        decoder.feed(in, deliver);
    if (decoder.pendingTimeoutMs() >= 0)
        decoder.timeout(deliver);
    return out;
}

// Presses and releases a key, each followed by a SYN_REPORT.
inline void tap(std::vector<RawInput>& out, uint16_t code, int64_t& timeUs) {
    for (int value : {1, 0}) {
        out.push_back(event(EV_KEY, code, value, timeUs));
        out.push_back(event(EV_SYN, SYN_REPORT, 0, timeUs));
        timeUs += 1000;
    }
}

// Digits, ';', '?' and '=' on a US layout.
inline std::vector<RawInput> typeUs(const std::string& text, int64_t& timeUs) {
    std::vector<RawInput> out;
    for (char c : text) {
        bool shift = false;
        uint16_t code = 0;
        if (c >= '1' && c <= '9')
            code = static_cast<uint16_t>(KEY_1 + (c - '1'));
        else if (c == '0')
            code = KEY_0;
        else if (c == ';')
            code = KEY_SEMICOLON;
        else if (c == '=')
            code = KEY_EQUAL;
        else if (c == '?')
            shift = true, code = KEY_SLASH;
        else if (c == '%')
            shift = true, code = KEY_5;
        else if (c == '\n')
            code = KEY_ENTER;
        else
            ADD_FAILURE() << "no key for " << c;
        if (shift)
            out.push_back(event(EV_KEY, KEY_LEFTSHIFT, 1, timeUs));
        tap(out, code, timeUs);
        if (shift)
            out.push_back(event(EV_KEY, KEY_LEFTSHIFT, 0, timeUs));
    }
    return out;
}

} // namespace korvane::readers::test
