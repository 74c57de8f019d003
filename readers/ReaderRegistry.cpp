#include "ReaderRegistry.h"

#include <algorithm>
#include <cctype>

namespace korvane::readers {

namespace {
std::string lower(std::string_view name) {
    std::string key(name);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}
} // namespace

void ReaderRegistry::add(ReaderFactory factory) {
    const auto [slot, added] = m_byLowerName.emplace(lower(factory.name), m_factories.size());
    if (added)
        m_factories.push_back(std::move(factory));
    else
        m_factories[slot->second] = std::move(factory);
}

const ReaderFactory* ReaderRegistry::find(std::string_view name) const {
    const auto it = m_byLowerName.find(lower(name));
    return it == m_byLowerName.end() ? nullptr : &m_factories[it->second];
}

} // namespace korvane::readers
