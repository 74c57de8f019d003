#include "ClaimLock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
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

std::string systemMessage() {
    return std::strerror(errno);
}
} // namespace

// Another user who owns the folder, or may write to it, could hold our claims
// or plant links that make us create files where they choose: the folder must
// be ours alone, and neither it nor the lock file may be a link.
int ClaimLock::openLockFile() {
    const std::string folder = lockDirectory();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        m_error = "cannot create the claim folder " + folder + ": " + systemMessage();
        return -1;
    }
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) {
        m_error = "the claim folder " + folder +
                  (errno == ENOTDIR || errno == ELOOP ? std::string(" is not a folder of its own")
                                                      : ": " + systemMessage());
        return -1;
    }
    struct stat info {};
    if (::fstat(folderFd, &info) != 0) {
        m_error = "the claim folder " + folder + ": " + systemMessage();
    } else if (info.st_uid != ::geteuid()) {
        m_error = "the claim folder " + folder + " belongs to another user";
    } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        m_error = "the claim folder " + folder + " is writable by other users";
    }
    if (!m_error.empty()) {
        ::close(folderFd);
        return -1;
    }
    // O_NONBLOCK: a FIFO planted under the lock file's name must not hang the open.
    const int fd = ::openat(folderFd, fileNameFor(m_name).c_str(),
                            O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    ::close(folderFd);
    if (fd < 0) {
        m_error = "cannot open the lock file " + path() + ": " + systemMessage();
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        m_error = "the lock file " + path() + " is not a regular file";
        ::close(fd);
        return -1;
    }
    return fd;
}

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
    m_error.clear();
    const int fd = openLockFile();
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
        m_error = "cannot lock " + path() + ": " + systemMessage();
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
            m_error = "cannot lock " + path() + ": " + systemMessage();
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
