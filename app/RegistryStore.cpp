#include "RegistryStore.h"

#include "AtomicFile.h"
#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstddef>
#include <iterator>
#include <sstream>

namespace korvane::app {

namespace {

std::string lower(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

std::string quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// Reads a quoted string starting at pos (at the opening quote); pos ends after it.
std::optional<std::string> unquote(const std::string& line, size_t& pos) {
    if (pos >= line.size() || line[pos] != '"')
        return std::nullopt;
    std::string out;
    for (++pos; pos < line.size(); ++pos) {
        if (line[pos] == '\\' && pos + 1 < line.size()) {
            out += line[++pos];
        } else if (line[pos] == '"') {
            ++pos;
            return out;
        } else {
            out += line[pos];
        }
    }
    return std::nullopt;
}

bool isBelow(const std::string& lowerKey, const std::string& lowerParent) {
    return lowerKey.size() > lowerParent.size() &&
           lowerKey.compare(0, lowerParent.size(), lowerParent) == 0 &&
           lowerKey[lowerParent.size()] == '\\';
}

} // namespace

QString RegistryStore::defaultPath() {
    const QByteArray fromEnv = qgetenv("KORVANE_REGISTRY");
    if (!fromEnv.isEmpty())
        return QString::fromLocal8Bit(fromEnv);
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/TestKorvane/registry.reg");
}

QString RegistryStore::load(const QString& path) {
    m_keys.clear();
    const files::ReadResult read =
        files::readRegularFile(QFile::encodeName(path).toStdString(), kMaxStoreBytes);
    if (read.status == files::ReadStatus::Missing)
        return {};
    if (!read.ok())
        return QString::fromStdString(read.message);
    if (!parse(read.bytes))
        return QStringLiteral("not a registry file");
    return {};
}

QString RegistryStore::save(const QString& path) const {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return QStringLiteral("cannot create the folder %1").arg(info.absolutePath());
    return QString::fromLocal8Bit(
        files::writeFileAtomically(QFile::encodeName(path).toStdString(), toText()));
}

std::string RegistryStore::toText() const {
    std::string text = "REGEDIT4\n";
    for (const std::string& line : m_preamble)
        text += line + '\n';
    for (const Key& key : m_keys) {
        text += "\n[" + key.path + "]\n";
        for (const Entry& entry : key.entries) {
            if (entry.kept)
                text += entry.text;
            else
                text +=
                    (entry.name.empty() ? std::string("@") : quote(entry.name)) + '=' + entry.text;
            text += '\n';
        }
    }
    return text;
}

bool RegistryStore::parse(const std::string& text) {
    m_preamble.clear();
    m_keys.clear();
    m_index.clear();
    std::istringstream in(text);
    std::string line;
    bool header = false;
    Key* current = nullptr;
    auto keep = [&](std::string kept) {
        if (current)
            current->entries.push_back(Entry{{}, std::move(kept), true});
        else
            m_preamble.push_back(std::move(kept));
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!header) {
            if (line.empty())
                continue;
            if (line != "REGEDIT4")
                return false;
            header = true;
            continue;
        }
        if (line.empty())
            continue; // blank lines are written between keys
        if (line[0] == '[' && line.size() >= 3 && line.back() == ']') {
            current = &ensureKey(line.substr(1, line.size() - 2));
            continue;
        }
        size_t pos = 0;
        std::string name;
        bool value = current != nullptr;
        if (value && line[0] == '@') {
            pos = 1;
        } else if (value) {
            auto quoted = unquote(line, pos);
            value = quoted && !quoted->empty();
            if (value)
                name = *quoted;
        }
        if (value && (pos >= line.size() || line[pos] != '='))
            value = false;
        if (value)
            putValue(*current, name, line.substr(pos + 1));
        else
            keep(std::move(line));
    }
    return header;
}

RegistryStore::Key& RegistryStore::ensureKey(const std::string& key) {
    const std::string lowered = lower(key);
    auto found = m_index.find(lowered);
    if (found != m_index.end())
        return *found->second;
    m_keys.push_back(Key{key, {}, {}});
    const auto position = std::prev(m_keys.end());
    m_index.emplace(lowered, position);
    return *position;
}

void RegistryStore::putValue(Key& key, const std::string& name, const std::string& encoded) {
    const auto [found, added] = key.index.try_emplace(lower(name), key.entries.size());
    if (added)
        key.entries.push_back(Entry{name, encoded, false});
    else
        key.entries[found->second].text = encoded;
}

bool RegistryStore::hasKey(const std::string& key) const {
    const std::string lowered = lower(key);
    if (m_index.count(lowered) > 0)
        return true;
    // A stored key below this one makes it exist; such keys sort right after "key\".
    const auto below = m_index.lower_bound(lowered + '\\');
    return below != m_index.end() && isBelow(below->first, lowered);
}

void RegistryStore::createKey(const std::string& key) {
    ensureKey(key);
}

void RegistryStore::removeKey(const std::string& key) {
    const std::string target = lower(key);
    if (auto exact = m_index.find(target); exact != m_index.end()) {
        m_keys.erase(exact->second);
        m_index.erase(exact);
    }
    auto it = m_index.lower_bound(target + '\\');
    while (it != m_index.end() && isBelow(it->first, target)) {
        m_keys.erase(it->second);
        it = m_index.erase(it);
    }
}

void RegistryStore::setString(const std::string& key, const std::string& name,
                              const std::string& value) {
    putValue(ensureKey(key), name, quote(value));
}

void RegistryStore::removeValue(const std::string& key, const std::string& name) {
    auto found = m_index.find(lower(key));
    if (found == m_index.end())
        return;
    Key& stored = *found->second;
    auto value = stored.index.find(lower(name));
    if (value == stored.index.end())
        return;
    const std::size_t gone = value->second;
    stored.entries.erase(stored.entries.begin() + static_cast<std::ptrdiff_t>(gone));
    stored.index.erase(value);
    for (auto& [_, position] : stored.index)
        if (position > gone)
            --position;
}

std::optional<std::string> RegistryStore::string(const std::string& key,
                                                 const std::string& name) const {
    auto found = m_index.find(lower(key));
    if (found == m_index.end())
        return std::nullopt;
    const Key& stored = *found->second;
    auto value = stored.index.find(lower(name));
    if (value == stored.index.end())
        return std::nullopt;
    size_t pos = 0;
    return unquote(stored.entries[value->second].text, pos);
}

std::vector<std::string> RegistryStore::keys() const {
    std::vector<std::string> out;
    for (const Key& key : m_keys)
        out.push_back(key.path);
    return out;
}

} // namespace korvane::app
