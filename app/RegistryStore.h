#pragma once
// The registry stand-in: keys with named string values, kept in a REGEDIT4
// text file ("[HKEY_CLASSES_ROOT\AppID\{...}]" headers, @="..." default
// values, "Name"="..." named values). Key and value names compare without
// regard to case, as the registry's do.
//
// The store is shared with other programs, so it rewrites only what it
// changes: keys and values keep their order, and lines it does not interpret
// (";" comments, value kinds it does not know, continuation lines) are written
// back as they were, inside the key they were found in. A key's parents exist
// whenever the key does, as in the registry, without being stored: a deep key
// costs its own line, not one line per level.

#include <QString>

#include <cstddef>
#include <list>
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

    // True for a stored key and for every parent of one.
    bool hasKey(const std::string& key) const;
    void createKey(const std::string& key);
    // Removes the key with its values and every key below it.
    void removeKey(const std::string& key);
    // An empty name is the key's default value. Creates the key if needed.
    void setString(const std::string& key, const std::string& name, const std::string& value);
    void removeValue(const std::string& key, const std::string& name);
    std::optional<std::string> string(const std::string& key, const std::string& name) const;
    // The stored keys in file order (parents only when stored themselves).
    std::vector<std::string> keys() const;

private:
    struct Entry {
        std::string name;  // as first written; empty for the default value or a kept line
        std::string text;  // the encoded right-hand side, e.g. "\"text\"", or the kept line
        bool kept = false; // a line written back as it was
    };
    struct Key {
        std::string path;                         // as first written
        std::vector<Entry> entries;               // in file order
        std::map<std::string, std::size_t> index; // value position by lower-case name
    };
    using KeyList = std::list<Key>;

    Key& ensureKey(const std::string& key);
    static void putValue(Key& key, const std::string& name, const std::string& encoded);

    std::vector<std::string> m_preamble;              // kept lines before the first key
    KeyList m_keys;                                   // in file order, new keys last
    std::map<std::string, KeyList::iterator> m_index; // by lower-case path
};

} // namespace korvane::app
