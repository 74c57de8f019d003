#include "Wipe.h"

namespace korvane::crypto {

void secureWipe(void* p, std::size_t n) noexcept {
    if (p == nullptr || n == 0)
        return;
    std::memset(p, 0, n);
    // The empty asm claims to read and clobber the memory behind p, so the stores above are
    // observable and cannot be removed as dead, whatever happens to the memory afterwards.
    __asm__ __volatile__("" : : "r"(p) : "memory");
}

} // namespace korvane::crypto
