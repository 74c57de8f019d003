#pragma once
// A registry script: nested keys under a root, with optional default values
// ("'key' = s 'text'"), named values ("val Name = s 'text'") and the flags
// NoRemove (kept on unregistration) and ForceRemove (replaced on registration).
// "%Name%" in a string is replaced from the variables; "%%" is a percent sign.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane::app {

class RegistryStore;

class RegistryScript {
public:
    enum class Mode { Register, Unregister };

    // Returns nullopt (and why, in error) when the text is not a script.
    static std::optional<RegistryScript> parse(const std::string& text,
                                               const std::map<std::string, std::string>& variables,
                                               std::string* error = nullptr);

    void apply(RegistryStore& store, Mode mode) const;

    struct Key {
        std::string name;
        bool noRemove = false;
        bool forceRemove = false;
        std::optional<std::string> defaultValue;
        std::vector<std::pair<std::string, std::string>> values;
        std::vector<Key> children;
    };

private:
    std::vector<Key> m_roots; // one per root block, named by the root's full name
};

} // namespace korvane::app
