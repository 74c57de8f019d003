#pragma once
// A real, tiny file system for full-disk tests: a tmpfs mounted on a fresh
// folder, unmounted again at the end. Mounting needs root; without it the
// test skips and says why.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace korvane::test {

class SmallTmpfs {
public:
    explicit SmallTmpfs(std::size_t bytes = 64 * 1024) {
        char folder[] = "/tmp/korvane-fullfs-XXXXXX";
        if (::mkdtemp(folder) == nullptr) {
            m_why = std::string("cannot create a mount point: ") + std::strerror(errno);
            return;
        }
        m_path = folder;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("tmpfs", folder, "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            m_why = std::string("a full-disk test mounts a small tmpfs, which needs root (") +
                    std::strerror(errno) + ")";
            return;
        }
        m_mounted = true;
    }
    ~SmallTmpfs() {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
        if (!m_path.empty())
            ::rmdir(m_path.c_str());
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& why() const { return m_why; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

    // Takes every free block, so the next write of any size fails.
    void fill() const {
        const std::string filler = file("filler");
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }

private:
    std::string m_path;
    std::string m_why;
    bool m_mounted = false;
};

// Skips the calling test when no tmpfs could be mounted.
#define KORVANE_REQUIRE_TMPFS(fs)                                                                  \
    if (!(fs).mounted())                                                                           \
    GTEST_SKIP() << (fs).why()

} // namespace korvane::test
