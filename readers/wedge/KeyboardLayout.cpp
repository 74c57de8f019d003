#include "KeyboardLayout.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>

namespace korvane::readers {

namespace {

// evdev key codes are xkb key codes less 8.
constexpr uint32_t kEvdevOffset = 8;
// Longer than any sequence in the compose tables.
constexpr size_t kMaxPending = 8;
// The system's table, read as a file so that no user's ~/.XCompose or
// environment changes what a reader types.
constexpr const char* kComposeFile = "/usr/share/X11/locale/en_US.UTF-8/Compose";
constexpr const char* kComposeLocale = "en_US.UTF-8";

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// "de(nodeadkeys)" -> "de", "nodeadkeys"; false when malformed.
bool splitLayout(std::string_view text, std::string& layout, std::string& variant) {
    const size_t open = text.find('(');
    layout = std::string(text.substr(0, open));
    variant.clear();
    if (open != std::string_view::npos) {
        if (text.back() != ')' || text.size() < open + 3)
            return false;
        variant = std::string(text.substr(open + 1, text.size() - open - 2));
    }
    if (layout.empty() || layout.size() > 32 || variant.size() > 64)
        return false;
    for (char c : layout)
        if (!isNameChar(c))
            return false;
    for (char c : variant)
        if (!isNameChar(c))
            return false;
    return true;
}

// Keypad digits: the reader means digits, whatever NumLock says.
int keypadDigit(uint16_t code) {
    switch (code) {
    case KEY_KP0:
        return 0;
    case KEY_KP1:
        return 1;
    case KEY_KP2:
        return 2;
    case KEY_KP3:
        return 3;
    case KEY_KP4:
        return 4;
    case KEY_KP5:
        return 5;
    case KEY_KP6:
        return 6;
    case KEY_KP7:
        return 7;
    case KEY_KP8:
        return 8;
    case KEY_KP9:
        return 9;
    default:
        return -1;
    }
}

// xkbcommon's own messages go nowhere: a layout that does not compile is
// reported once, as one clear sentence.
void quietLog(xkb_context*, xkb_log_level, const char*, va_list) {}

} // namespace

std::shared_ptr<const CompiledLayout> CompiledLayout::compile(std::string_view text,
                                                              std::string& error) {
    std::string layout, variant;
    if (!splitLayout(text, layout, variant)) {
        error = "bad layout \"" + std::string(text) +
                "\": expected a name such as us, de or de(nodeadkeys)";
        return nullptr;
    }
    std::shared_ptr<CompiledLayout> self(new CompiledLayout);
    self->m_name = std::string(text);
    self->m_context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (self->m_context == nullptr) {
        error = "the keyboard library could not start";
        return nullptr;
    }
    xkb_context_set_log_fn(self->m_context, quietLog);

    xkb_rule_names names{};
    names.rules = "evdev";
    names.model = "pc105";
    names.layout = layout.c_str();
    names.variant = variant.c_str();
    names.options = "";
    self->m_keymap =
        xkb_keymap_new_from_names(self->m_context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (self->m_keymap == nullptr) {
        error = "unknown layout \"" + std::string(text) + "\" (no such xkb layout or variant)";
        return nullptr;
    }

    if (FILE* file = std::fopen(kComposeFile, "re")) {
        self->m_composeTable = xkb_compose_table_new_from_file(
            self->m_context, file, kComposeLocale, XKB_COMPOSE_FORMAT_TEXT_V1,
            XKB_COMPOSE_COMPILE_NO_FLAGS);
        std::fclose(file);
    }
    if (self->m_composeTable == nullptr)
        self->m_composeTable = xkb_compose_table_new_from_locale(self->m_context, kComposeLocale,
                                                                 XKB_COMPOSE_COMPILE_NO_FLAGS);
    return self;
}

CompiledLayout::~CompiledLayout() {
    xkb_compose_table_unref(m_composeTable);
    xkb_keymap_unref(m_keymap);
    xkb_context_unref(m_context);
}

std::unique_ptr<KeyboardLayout> KeyboardLayout::create(std::string_view text, std::string& error) {
    std::shared_ptr<const CompiledLayout> compiled = CompiledLayout::compile(text, error);
    if (!compiled)
        return nullptr;
    std::unique_ptr<KeyboardLayout> self = create(std::move(compiled));
    if (!self)
        error = "the keyboard library could not start";
    return self;
}

std::unique_ptr<KeyboardLayout>
KeyboardLayout::create(std::shared_ptr<const CompiledLayout> compiled) {
    if (!compiled)
        return nullptr;
    std::unique_ptr<KeyboardLayout> self(new KeyboardLayout);
    self->m_compiled = std::move(compiled);
    self->m_state = xkb_state_new(self->m_compiled->keymap());
    if (self->m_state == nullptr)
        return nullptr;
    // Without a table dead keys type nothing; everything else still works.
    if (xkb_compose_table* table = self->m_compiled->composeTable()) {
        self->m_compose = xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS);
        self->m_probe = xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS);
    }
    return self;
}

KeyboardLayout::~KeyboardLayout() {
    xkb_compose_state_unref(m_probe);
    xkb_compose_state_unref(m_compose);
    xkb_state_unref(m_state);
}

std::string KeyboardLayout::key(uint16_t code, bool pressed) {
    const xkb_keycode_t keycode = code + kEvdevOffset;
    std::string out;
    if (pressed) {
        xkb_keysym_t sym = XKB_KEY_NoSymbol;
        std::string text;
        if (const int digit = keypadDigit(code); digit >= 0) {
            sym = XKB_KEY_0 + static_cast<xkb_keysym_t>(digit);
            text = std::string(1, static_cast<char>('0' + digit));
        } else {
            sym = xkb_state_key_get_one_sym(m_state, keycode);
            char buffer[64];
            const int n = xkb_state_key_get_utf8(m_state, keycode, buffer, sizeof buffer);
            if (n > 0 && static_cast<size_t>(n) < sizeof buffer)
                text.assign(buffer, static_cast<size_t>(n));
        }
        if (sym != XKB_KEY_NoSymbol)
            out = compose(sym, text);
    }
    track(code, pressed);
    return out;
}

std::string KeyboardLayout::typedBy(uint16_t code) const {
    if (const int digit = keypadDigit(code); digit >= 0)
        return std::string(1, static_cast<char>('0' + digit));
    char buffer[64];
    const int n = xkb_state_key_get_utf8(m_state, code + kEvdevOffset, buffer, sizeof buffer);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer)
        return {};
    return std::string(buffer, static_cast<size_t>(n));
}

void KeyboardLayout::track(uint16_t code, bool pressed) {
    xkb_state_update_key(m_state, code + kEvdevOffset, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
}

std::string KeyboardLayout::flush() {
    std::string out;
    for (uint32_t dead : m_pending)
        out += spacingForm(dead);
    m_pending.clear();
    if (m_compose != nullptr)
        xkb_compose_state_reset(m_compose);
    return out;
}

void KeyboardLayout::reset() {
    if (xkb_state* fresh = xkb_state_new(m_compiled->keymap())) {
        xkb_state_unref(m_state);
        m_state = fresh;
    }
    if (m_compose != nullptr)
        xkb_compose_state_reset(m_compose);
    m_pending.clear();
}

std::string KeyboardLayout::compose(uint32_t sym, const std::string& text) {
    if (m_compose == nullptr)
        return text;
    if (xkb_compose_state_feed(m_compose, sym) == XKB_COMPOSE_FEED_IGNORED)
        return text; // a modifier
    switch (xkb_compose_state_get_status(m_compose)) {
    case XKB_COMPOSE_COMPOSING:
        if (m_pending.size() < kMaxPending)
            m_pending.push_back(sym);
        return {};
    case XKB_COMPOSE_COMPOSED: {
        char buffer[64];
        const int n = xkb_compose_state_get_utf8(m_compose, buffer, sizeof buffer);
        xkb_compose_state_reset(m_compose);
        m_pending.clear();
        if (n > 0 && static_cast<size_t>(n) < sizeof buffer)
            return std::string(buffer, static_cast<size_t>(n));
        return {};
    }
    case XKB_COMPOSE_CANCELLED: {
        // A dead key before a key it does not combine with: rather than lose
        // both, type the dead key's own character and then the key, as a
        // reader's firmware means it.
        const std::string out = flush();
        return out + compose(sym, text);
    }
    case XKB_COMPOSE_NOTHING:
    default:
        m_pending.clear();
        return text;
    }
}

// What a dead key types followed by a space ("^" for dead_circumflex).
std::string KeyboardLayout::spacingForm(uint32_t deadSym) {
    xkb_compose_state_reset(m_probe);
    xkb_compose_state_feed(m_probe, deadSym);
    xkb_compose_state_feed(m_probe, XKB_KEY_space);
    std::string out;
    if (xkb_compose_state_get_status(m_probe) == XKB_COMPOSE_COMPOSED) {
        char buffer[64];
        const int n = xkb_compose_state_get_utf8(m_probe, buffer, sizeof buffer);
        if (n > 0 && static_cast<size_t>(n) < sizeof buffer)
            out.assign(buffer, static_cast<size_t>(n));
    }
    xkb_compose_state_reset(m_probe);
    return out;
}

} // namespace korvane::readers
