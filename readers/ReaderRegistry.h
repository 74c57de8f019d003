#pragma once
// The readers a control object can open, by logical device name. Each kind of
// reader (simulated, wedge, HID, serial) adds its factories here where the
// program is assembled; Open looks the name up and starts a source.

#include "ReaderSource.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvane::readers {

struct ReaderFactory {
    std::string name; // logical device name
    std::function<std::unique_ptr<ReaderSource>()> open;
};

class ReaderRegistry {
public:
    // A later factory of the same name (ignoring case) replaces the earlier.
    void add(ReaderFactory factory);
    // By logical device name, ignoring case; nullptr when unknown.
    const ReaderFactory* find(std::string_view name) const;
    const std::vector<ReaderFactory>& factories() const { return m_factories; }
    // Keeps an object the factories need (a kind's shared state) alive as
    // long as the registry.
    void keep(std::shared_ptr<void> kind) { m_kinds.push_back(std::move(kind)); }

    // What the control answers for DeviceControlVersion (its own release).
    int32_t controlVersion = 1013000;

private:
    std::vector<ReaderFactory> m_factories;
    std::unordered_map<std::string, size_t> m_byLowerName; // keeps start-up linear
    std::vector<std::shared_ptr<void>> m_kinds;
};

} // namespace korvane::readers
