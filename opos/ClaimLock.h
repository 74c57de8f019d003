#pragma once
// Exclusive claim of a reader across processes: an flock on a lock file per
// logical device name. The kernel drops the lock when its holder dies, so a
// crashed program never blocks the reader.

#include <string>

namespace korvane::opos {

class ClaimLock {
public:
    // Lock files live in KORVANE_LOCK_DIR when set, else in a folder of the
    // user's runtime directory (or /tmp). The folder is created 0700; one that
    // belongs to another user, is writable by others or is a link is refused,
    // and so is a lock file that is a link or not a regular file.
    explicit ClaimLock(std::string deviceName);
    ~ClaimLock();
    ClaimLock(const ClaimLock&) = delete;
    ClaimLock& operator=(const ClaimLock&) = delete;

    enum class Result { Acquired, Timeout, Failed };
    // Waits up to timeoutMs for the lock (-1: forever; 0: one try).
    Result acquire(int timeoutMs);
    void release();
    bool held() const { return m_fd >= 0; }

    static std::string lockDirectory();
    std::string path() const;
    // Why the last acquire failed, e.g. "the claim folder /tmp/x belongs to another user".
    const std::string& error() const { return m_error; }

private:
    int openLockFile();

    std::string m_name;
    std::string m_error;
    int m_fd = -1;
};

} // namespace korvane::opos
