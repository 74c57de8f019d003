#include "ClaimLock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace korvane::opos {

namespace {
// Logical names may hold any character; keep the file name tame.
std::string fileNameFor(const std::string& name) {
    std::string out;
    for (char c : name) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        // Names match ignoring case, so the lock must too.
        out += safe ? static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c) : '_';
    }
    return out + ".lock";
}
} // namespace

ClaimLock::ClaimLock(std::string deviceName) : m_name(std::move(deviceName)) {}

ClaimLock::~ClaimLock() {
    release();
}

std::string ClaimLock::lockDirectory() {
    if (const char* env = std::getenv("KORVANE_LOCK_DIR"); env && *env)
        return env;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run)
        return std::string(run) + "/korvane-claims";
    return "/tmp/korvane-claims-" + std::to_string(getuid());
}

std::string ClaimLock::path() const {
    return lockDirectory() + "/" + fileNameFor(m_name);
}

ClaimLock::Result ClaimLock::acquire(int timeoutMs) {
    if (m_fd >= 0)
        return Result::Acquired;
    ::mkdir(lockDirectory().c_str(), 0700); // an existing folder is fine
    const int fd = ::open(path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Result::Failed;
    if (timeoutMs < 0) {
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0) {
            m_fd = fd;
            return Result::Acquired;
        }
        ::close(fd);
        return Result::Failed;
    }
    // flock has no timeout: poll until the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return Result::Acquired;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(fd);
            return Result::Failed;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            ::close(fd);
            return Result::Timeout;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(10), deadline - now));
    }
}

void ClaimLock::release() {
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace korvane::opos
