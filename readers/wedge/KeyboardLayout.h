#pragma once
// What a keyboard-wedge reader types, as text: key codes (evdev KEY_*) become
// characters through the reader's own keyboard layout, compiled by
// xkbcommon without a display. Shift, Caps Lock and AltGr are followed as
// the reader presses them; dead keys combine through the compose table.
// Pure: (code, pressed) in, UTF-8 text out.
//
// Compiling a layout is slow (milliseconds) and its result never changes, so
// the compiled part is a CompiledLayout that every reader typing in that
// layout shares; a KeyboardLayout is one reader's keys and dead keys on it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct xkb_compose_table;
struct xkb_compose_state;

namespace korvane::readers {

// A layout's keymap and the compose table for its dead keys; read-only.
class CompiledLayout {
public:
    // A layout as written in the services file: "us", "de", "de(nodeadkeys)".
    // nullptr and error set when it is malformed or xkbcommon cannot compile it.
    static std::shared_ptr<const CompiledLayout> compile(std::string_view layout,
                                                         std::string& error);
    ~CompiledLayout();
    CompiledLayout(const CompiledLayout&) = delete;
    CompiledLayout& operator=(const CompiledLayout&) = delete;

    const std::string& name() const { return m_name; }
    xkb_keymap* keymap() const { return m_keymap; }
    xkb_compose_table* composeTable() const { return m_composeTable; } // may be null

private:
    CompiledLayout() = default;

    std::string m_name;
    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
    xkb_compose_table* m_composeTable = nullptr;
};

class KeyboardLayout {
public:
    // Compiles the layout for this one reader (see CompiledLayout::compile).
    static std::unique_ptr<KeyboardLayout> create(std::string_view layout, std::string& error);
    // A reader typing in a layout compiled before.
    static std::unique_ptr<KeyboardLayout> create(std::shared_ptr<const CompiledLayout> compiled);
    ~KeyboardLayout();
    KeyboardLayout(const KeyboardLayout&) = delete;
    KeyboardLayout& operator=(const KeyboardLayout&) = delete;

    const std::string& name() const { return m_compiled->name(); }

    // One key going down or up; the text it types (empty for a release, a
    // modifier or a dead key waiting for the next key).
    std::string key(uint16_t code, bool pressed);
    // Follows a key's state without typing (input that is being discarded).
    void track(uint16_t code, bool pressed);
    // What a dead key still waiting would type on its own ("^"), and no
    // longer waiting: for the end of a line.
    std::string flush();
    // Every key up, no dead key pending.
    void reset();

    // What pressing code would type now, leaving every state as it is and
    // no dead key counted: for finding the key that types a character.
    std::string typedBy(uint16_t code) const;
    // A dead key is waiting for the key it combines with.
    bool composing() const { return !m_pending.empty(); }

private:
    KeyboardLayout() = default;
    std::string compose(uint32_t sym, const std::string& text);
    std::string spacingForm(uint32_t deadSym);

    std::shared_ptr<const CompiledLayout> m_compiled;
    xkb_state* m_state = nullptr;
    xkb_compose_state* m_compose = nullptr;
    xkb_compose_state* m_probe = nullptr;
    std::vector<uint32_t> m_pending; // keysyms of a compose sequence in progress
};

} // namespace korvane::readers
