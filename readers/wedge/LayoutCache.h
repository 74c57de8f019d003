#pragma once
// The keyboard layouts of one set of wedge readers, each compiled once: a
// services file of thousands of readers in "de" compiles "de" once, and every
// reader's decoder types through that one keymap. A layout that does not
// compile is remembered too, with its reason.

#include "KeyboardLayout.h"

#include <map>
#include <memory>
#include <string>

namespace korvane::readers {

class LayoutCache {
public:
    // The layout compiled, or nullptr and error set (as CompiledLayout::compile).
    std::shared_ptr<const CompiledLayout> get(const std::string& layout, std::string& error);

    // How many times a layout was compiled (or failed to): one per name.
    int compilations() const { return m_compilations; }

private:
    struct Compiled {
        std::shared_ptr<const CompiledLayout> layout;
        std::string error;
    };
    std::map<std::string, Compiled> m_layouts;
    int m_compilations = 0;
};

} // namespace korvane::readers
