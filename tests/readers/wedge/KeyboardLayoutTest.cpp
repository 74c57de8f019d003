// Key codes to text through a reader's layout: modifiers, Caps Lock, AltGr,
// dead keys, keypad digits, and layouts that do not exist.
#include "KeyboardLayout.h"

#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvane::readers;

namespace {

// One key stroke of a test sequence.
struct Step {
    int code;
    char action; // 'd' down, 'u' up, 't' tap
};

Step down(int code) {
    return {code, 'd'};
}
Step up(int code) {
    return {code, 'u'};
}
Step tap(int code) {
    return {code, 't'};
}

std::string typeSteps(KeyboardLayout& layout, const std::vector<Step>& steps) {
    std::string out;
    for (const Step& s : steps) {
        const auto code = static_cast<uint16_t>(s.code);
        if (s.action != 'u')
            out += layout.key(code, true);
        if (s.action != 'd')
            out += layout.key(code, false);
    }
    return out;
}

struct Case {
    const char* layout;
    const char* what;
    std::vector<Step> steps;
    std::string expected;
};

} // namespace

TEST(KeyboardLayout, TypesAsTheReadersLayout) {
    const Case cases[] = {
        {"us",
         "plain and shifted",
         {tap(KEY_A), down(KEY_LEFTSHIFT), tap(KEY_A), tap(KEY_5), up(KEY_LEFTSHIFT),
          tap(KEY_SEMICOLON)},
         "aA%;"},
        {"us",
         "Caps Lock upper-cases letters, not digits",
         {tap(KEY_CAPSLOCK), tap(KEY_A), tap(KEY_1), down(KEY_RIGHTSHIFT), tap(KEY_A),
          up(KEY_RIGHTSHIFT), tap(KEY_CAPSLOCK), tap(KEY_A)},
         "A1aa"},
        {"us",
         "modifiers and releases type nothing",
         {tap(KEY_LEFTSHIFT), tap(KEY_LEFTCTRL), tap(KEY_RIGHTALT), up(KEY_B)},
         ""},
        {"us",
         "keypad digits whatever NumLock says",
         {tap(KEY_KP1), tap(KEY_KP0), tap(KEY_NUMLOCK), tap(KEY_KP9), tap(KEY_NUMLOCK),
          tap(KEY_KP5)},
         "1095"},
        {"de",
         "QWERTZ and shifted symbols",
         {tap(KEY_Y), tap(KEY_Z), down(KEY_LEFTSHIFT), tap(KEY_5), tap(KEY_MINUS), tap(KEY_0),
          tap(KEY_COMMA), up(KEY_LEFTSHIFT)},
         "zy%?=;"},
        {"de", "AltGr", {down(KEY_RIGHTALT), tap(KEY_Q), up(KEY_RIGHTALT), tap(KEY_Q)}, "@q"},
        {"de", "dead circumflex then space", {tap(KEY_GRAVE), tap(KEY_SPACE)}, "^"},
        {"de", "dead circumflex composes", {tap(KEY_GRAVE), tap(KEY_A)}, "\xC3\xA2"},
        // No such composition: the reader meant both characters.
        {"de",
         "dead circumflex before a letter it does not take",
         {tap(KEY_GRAVE), down(KEY_LEFTSHIFT), tap(KEY_T), up(KEY_LEFTSHIFT)},
         "^T"},
        {"de(nodeadkeys)", "no dead keys", {tap(KEY_GRAVE), tap(KEY_A)}, "^a"},
        {"fr",
         "digits need Shift",
         {tap(KEY_1), down(KEY_LEFTSHIFT), tap(KEY_1), tap(KEY_APOSTROPHE), tap(KEY_M),
          up(KEY_LEFTSHIFT)},
         "&1%?"},
        {"fr",
         "AltGr 9 and the dead circumflex",
         {down(KEY_RIGHTALT), tap(KEY_9), up(KEY_RIGHTALT), tap(KEY_LEFTBRACE), tap(KEY_SPACE)},
         "^^"},
        {"fr", "keypad digits without Shift", {tap(KEY_KP4), tap(KEY_KP2)}, "42"},
        {"gb", "Shift 2", {down(KEY_LEFTSHIFT), tap(KEY_2), up(KEY_LEFTSHIFT)}, "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + ": " + c.what);
        std::string error;
        auto layout = KeyboardLayout::create(c.layout, error);
        ASSERT_TRUE(layout) << error;
        EXPECT_EQ(typeSteps(*layout, c.steps), c.expected);
    }
}

TEST(KeyboardLayout, ResetReleasesKeysAndForgetsDeadKeys) {
    std::string error;
    auto layout = KeyboardLayout::create("de", error);
    ASSERT_TRUE(layout) << error;
    layout->key(KEY_LEFTSHIFT, true);
    layout->key(KEY_CAPSLOCK, true);
    layout->reset();
    EXPECT_EQ(layout->key(KEY_A, true), "a");
    layout->key(KEY_GRAVE, true);
    layout->reset();
    EXPECT_EQ(layout->key(KEY_A, true), "a");
    // A dead key still waiting at the end of a line types itself.
    EXPECT_EQ(layout->key(KEY_GRAVE, true), "");
    EXPECT_EQ(layout->flush(), "^");
    EXPECT_EQ(layout->flush(), "");
    EXPECT_EQ(layout->key(KEY_A, true), "a");
    // Following keys without typing still keeps the modifiers right.
    layout->track(KEY_LEFTSHIFT, true);
    EXPECT_EQ(layout->key(KEY_A, true), "A");
    layout->track(KEY_LEFTSHIFT, false);
    EXPECT_EQ(layout->key(KEY_A, true), "a");
}

TEST(KeyboardLayout, RejectsLayoutsThatDoNotExist) {
    const struct {
        const char* layout;
        const char* message;
    } cases[] = {
        {"xx", "unknown layout \"xx\""},
        {"us(nosuchvariant)", "unknown layout \"us(nosuchvariant)\""},
        {"", "bad layout"},
        {"US", "bad layout"},
        {"de(", "bad layout"},
        {"de()", "bad layout"},
        {"de(nodeadkeys", "bad layout"},
        {"../../etc/passwd", "bad layout"},
        {"us,de", "bad layout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        std::string error;
        EXPECT_FALSE(KeyboardLayout::create(c.layout, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}
