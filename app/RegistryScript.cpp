#include "RegistryScript.h"

#include "RegistryStore.h"

#include <cctype>
#include <stdexcept>

namespace korvane::app {

namespace {

struct Token {
    enum Kind { Word, Quoted, Open, Close, Equals, End } kind;
    std::string text;
};

class Parser {
public:
    Parser(const std::string& text, const std::map<std::string, std::string>& variables)
        : m_text(text), m_variables(variables) {}

    std::vector<RegistryScript::Key> roots() {
        std::vector<RegistryScript::Key> roots;
        for (Token t = next(); t.kind != Token::End; t = next()) {
            if (t.kind != Token::Word)
                fail("a root key was expected");
            RegistryScript::Key root;
            root.name = rootName(t.text);
            root.noRemove = true; // roots are never removed
            expect(Token::Open);
            body(root);
            roots.push_back(std::move(root));
        }
        return roots;
    }

private:
    [[noreturn]] void fail(const std::string& why) {
        throw std::runtime_error(why + " at offset " + std::to_string(m_pos));
    }

    static std::string rootName(const std::string& word) {
        if (word == "HKCR" || word == "HKEY_CLASSES_ROOT")
            return "HKEY_CLASSES_ROOT";
        if (word == "HKCU" || word == "HKEY_CURRENT_USER")
            return "HKEY_CURRENT_USER";
        if (word == "HKLM" || word == "HKEY_LOCAL_MACHINE")
            return "HKEY_LOCAL_MACHINE";
        throw std::runtime_error("unknown root " + word);
    }

    void expect(Token::Kind kind) {
        if (next().kind != kind)
            fail("unexpected text");
    }

    std::string stringValue() {
        Token type = next();
        if (type.kind != Token::Word || (type.text != "s" && type.text != "S"))
            fail("only string values are supported");
        Token value = next();
        if (value.kind != Token::Quoted)
            fail("a quoted string was expected");
        return value.text;
    }

    // Reads keys and values up to the closing brace.
    void body(RegistryScript::Key& parent) {
        for (;;) {
            Token t = next();
            if (t.kind == Token::Close)
                return;
            if (t.kind == Token::End)
                fail("a closing brace is missing");
            if (t.kind == Token::Word && t.text == "val") {
                Token name = next();
                if (name.kind != Token::Word && name.kind != Token::Quoted)
                    fail("a value name was expected");
                expect(Token::Equals);
                parent.values.emplace_back(name.text, stringValue());
                continue;
            }
            RegistryScript::Key key;
            while (t.kind == Token::Word && (t.text == "NoRemove" || t.text == "ForceRemove")) {
                (t.text == "NoRemove" ? key.noRemove : key.forceRemove) = true;
                t = next();
            }
            if (t.kind != Token::Word && t.kind != Token::Quoted)
                fail("a key name was expected");
            key.name = t.text;
            Token after = peek();
            if (after.kind == Token::Equals) {
                next();
                key.defaultValue = stringValue();
                after = peek();
            }
            if (after.kind == Token::Open) {
                next();
                body(key);
            }
            parent.children.push_back(std::move(key));
        }
    }

    Token peek() {
        const size_t saved = m_pos;
        Token t = next();
        m_pos = saved;
        return t;
    }

    Token next() {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
        if (m_pos >= m_text.size())
            return {Token::End, {}};
        const char c = m_text[m_pos];
        if (c == '{' || c == '}' || c == '=') {
            ++m_pos;
            return {c == '{' ? Token::Open : c == '}' ? Token::Close : Token::Equals, {}};
        }
        if (c == '\'') {
            std::string raw;
            for (++m_pos;; ++m_pos) {
                if (m_pos >= m_text.size())
                    fail("a string is not closed");
                if (m_text[m_pos] == '\'') {
                    // '' inside a string is one quote
                    if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\'') {
                        raw += '\'';
                        ++m_pos;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                raw += m_text[m_pos];
            }
            return {Token::Quoted, substitute(raw)};
        }
        const size_t start = m_pos;
        while (m_pos < m_text.size() && !std::isspace(static_cast<unsigned char>(m_text[m_pos])) &&
               m_text[m_pos] != '{' && m_text[m_pos] != '}' && m_text[m_pos] != '=' &&
               m_text[m_pos] != '\'')
            ++m_pos;
        return {Token::Word, substitute(m_text.substr(start, m_pos - start))};
    }

    std::string substitute(const std::string& raw) {
        std::string out;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '%') {
                out += raw[i];
                continue;
            }
            const size_t close = raw.find('%', i + 1);
            if (close == std::string::npos)
                fail("a variable is not closed");
            const std::string name = raw.substr(i + 1, close - i - 1);
            if (name.empty()) {
                out += '%';
            } else {
                auto it = m_variables.find(name);
                if (it == m_variables.end())
                    fail("unknown variable " + name);
                out += it->second;
            }
            i = close;
        }
        return out;
    }

    const std::string& m_text;
    const std::map<std::string, std::string>& m_variables;
    size_t m_pos = 0;
};

void registerKey(RegistryStore& store, const std::string& parent, const RegistryScript::Key& key) {
    const std::string path = parent.empty() ? key.name : parent + '\\' + key.name;
    if (!parent.empty()) { // a root is there already
        if (key.forceRemove)
            store.removeKey(path);
        store.createKey(path);
        if (key.defaultValue)
            store.setString(path, "", *key.defaultValue);
        for (const auto& [name, value] : key.values)
            store.setString(path, name, value);
    }
    for (const auto& child : key.children)
        registerKey(store, path, child);
}

void unregisterKey(RegistryStore& store, const std::string& parent,
                   const RegistryScript::Key& key) {
    const std::string path = parent.empty() ? key.name : parent + '\\' + key.name;
    if (!key.noRemove) {
        store.removeKey(path);
        return;
    }
    for (const auto& [name, value] : key.values)
        store.removeValue(path, name);
    for (const auto& child : key.children)
        unregisterKey(store, path, child);
}

} // namespace

std::optional<RegistryScript>
RegistryScript::parse(const std::string& text, const std::map<std::string, std::string>& variables,
                      std::string* error) {
    try {
        RegistryScript script;
        script.m_roots = Parser(text, variables).roots();
        return script;
    } catch (const std::runtime_error& e) {
        if (error)
            *error = e.what();
        return std::nullopt;
    }
}

void RegistryScript::apply(RegistryStore& store, Mode mode) const {
    for (const auto& root : m_roots) {
        if (mode == Mode::Register) {
            registerKey(store, "", root);
        } else {
            unregisterKey(store, "", root);
        }
    }
}

} // namespace korvane::app
