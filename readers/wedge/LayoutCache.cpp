#include "LayoutCache.h"

namespace korvane::readers {

std::shared_ptr<const CompiledLayout> LayoutCache::get(const std::string& layout,
                                                       std::string& error) {
    auto it = m_layouts.find(layout);
    if (it == m_layouts.end()) {
        ++m_compilations;
        Compiled compiled;
        compiled.layout = CompiledLayout::compile(layout, compiled.error);
        it = m_layouts.emplace(layout, std::move(compiled)).first;
    }
    if (!it->second.layout)
        error = it->second.error;
    return it->second.layout;
}

} // namespace korvane::readers
