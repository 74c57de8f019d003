#include "RegistryStore.h"

#include "AtomicFile.h"
#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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
    for (const auto& [_, key] : m_keys) {
        text += "\n[" + key.path + "]\n";
        for (const auto& [name, entry] : key.values) {
            text +=
                (name.empty() ? std::string("@") : quote(entry.name)) + '=' + entry.value + '\n';
        }
    }
    return text;
}

bool RegistryStore::parse(const std::string& text) {
    m_keys.clear();
    std::istringstream in(text);
    std::string line;
    bool header = false;
    Key* current = nullptr;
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
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']' || line.size() < 3)
                return false;
            const std::string path = line.substr(1, line.size() - 2);
            createKey(path);
            current = &m_keys.try_emplace(lower(path), Key{path, {}}).first->second;
            continue;
        }
        if (!current)
            return false;
        size_t pos = 0;
        std::string name;
        if (line[0] == '@') {
            pos = 1;
        } else {
            auto quoted = unquote(line, pos);
            if (!quoted || quoted->empty())
                return false;
            name = *quoted;
        }
        if (pos >= line.size() || line[pos] != '=')
            return false;
        current->values[lower(name)] = Entry{name, line.substr(pos + 1)};
    }
    return header;
}

bool RegistryStore::hasKey(const std::string& key) const {
    return m_keys.count(lower(key)) > 0;
}

void RegistryStore::createKey(const std::string& key) {
    // Parents exist whenever a child does, as in the registry; the root
    // itself (the text before the first backslash) is not a stored key.
    const size_t root = key.find('\\');
    if (root == std::string::npos)
        return;
    for (size_t cut = key.find('\\', root + 1); cut != std::string::npos;
         cut = key.find('\\', cut + 1)) {
        const std::string parent = key.substr(0, cut);
        m_keys.try_emplace(lower(parent), Key{parent, {}});
    }
    m_keys.try_emplace(lower(key), Key{key, {}});
}

void RegistryStore::removeKey(const std::string& key) {
    const std::string target = lower(key);
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        if (it->first == target || isBelow(it->first, target)) {
            it = m_keys.erase(it);
        } else {
            ++it;
        }
    }
}

void RegistryStore::setString(const std::string& key, const std::string& name,
                              const std::string& value) {
    createKey(key);
    m_keys.try_emplace(lower(key), Key{key, {}}).first->second.values[lower(name)] =
        Entry{name, quote(value)};
}

void RegistryStore::removeValue(const std::string& key, const std::string& name) {
    auto it = m_keys.find(lower(key));
    if (it != m_keys.end())
        it->second.values.erase(lower(name));
}

std::optional<std::string> RegistryStore::string(const std::string& key,
                                                 const std::string& name) const {
    auto it = m_keys.find(lower(key));
    if (it == m_keys.end())
        return std::nullopt;
    auto value = it->second.values.find(lower(name));
    if (value == it->second.values.end())
        return std::nullopt;
    size_t pos = 0;
    return unquote(value->second.value, pos);
}

std::vector<std::string> RegistryStore::keys() const {
    std::vector<std::string> out;
    for (const auto& [_, key] : m_keys)
        out.push_back(key.path);
    return out;
}

} // namespace korvane::app
