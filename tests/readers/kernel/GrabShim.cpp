// ioctl() for the kernel-shaped device tests. The testbed answers a keyboard's
// grab with success whatever else holds it; defined in the test executable,
// this ioctl() is found before the testbed's, answers EVIOCGRAB itself while a
// test says another program holds the keyboard, and passes everything else on.

#include "GrabShim.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <ctime>
#include <dlfcn.h>
#include <linux/input.h>

namespace korvane::readers::testing {

namespace {
std::atomic<bool> g_heldElsewhere{false};
std::atomic<int64_t> g_lastGrabUs{-1};
} // namespace

void setGrabHeldElsewhere(bool held) {
    g_heldElsewhere = held;
}

int64_t lastGrabUs() {
    return g_lastGrabUs;
}

int64_t monotonicNowUs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

} // namespace korvane::readers::testing

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    namespace t = korvane::readers::testing;
    // EVIOCGRAB takes its argument by value: non-zero grabs, zero lets go.
    if (request == EVIOCGRAB && arg != nullptr) {
        if (t::g_heldElsewhere) {
            errno = EBUSY;
            return -1;
        }
        t::g_lastGrabUs = t::monotonicNowUs();
    }
    using Ioctl = int (*)(int, unsigned long, ...);
    static const auto next = reinterpret_cast<Ioctl>(::dlsym(RTLD_NEXT, "ioctl"));
    return next(fd, request, arg);
}
