#pragma once
// The registry stand-in: keys with named string values, kept in a REGEDIT4
// text file ("[HKEY_CLASSES_ROOT\AppID\{...}]" headers, @="..." default
// values, "Name"="..." named values). Key and value names compare without
// regard to case, as the registry's do.

#include <QString>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvane::app {

class RegistryStore {
public:
    // KORVANE_REGISTRY when set, else a file in the user's configuration folder.
    static QString defaultPath();

    // A store is small; anything larger is not one of ours.
    static constexpr std::size_t kMaxStoreBytes = 4 * 1024 * 1024;

    // Reads a store; a missing file is an empty store. Only a regular file of
    // at most kMaxStoreBytes is read. Returns an empty string on success,
    // otherwise why it failed.
    QString load(const QString& path);
    // Replaces the file only once the whole text is written.
    QString save(const QString& path) const;

    std::string toText() const;
    bool parse(const std::string& text);

    bool hasKey(const std::string& key) const;
    void createKey(const std::string& key);
    // Removes the key with its values and every key below it.
    void removeKey(const std::string& key);
    // An empty name is the key's default value. Creates the key if needed.
    void setString(const std::string& key, const std::string& name, const std::string& value);
    void removeValue(const std::string& key, const std::string& name);
    std::optional<std::string> string(const std::string& key, const std::string& name) const;
    std::vector<std::string> keys() const;

private:
    struct Entry {
        std::string name;  // as first written
        std::string value; // the encoded right-hand side, e.g. "\"text\""
    };
    struct Key {
        std::string path;                    // as first written
        std::map<std::string, Entry> values; // by lower-case name; "" is the default
    };
    std::map<std::string, Key> m_keys; // by lower-case path
};

} // namespace korvane::app
