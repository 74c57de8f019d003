#include "RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::files {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

ReadResult failure(ReadStatus status, std::string message) {
    ReadResult result;
    result.status = status;
    result.message = std::move(message);
    return result;
}

} // namespace

ReadResult readRegularFile(const std::string& path, std::size_t maxBytes) {
    if (path.find('\0') != std::string::npos)
        return failure(ReadStatus::CannotOpen, "cannot open the file: a NUL in its name");
    // Why it cannot be opened (a loop of symbolic links, no permission) is
    // said, as every other place that opens a path says it.
    const auto cannotOpen = [] {
        return failure(ReadStatus::CannotOpen,
                       std::string("cannot open the file: ") + std::strerror(errno));
    };
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT)
            return failure(ReadStatus::Missing, "no such file");
        return cannotOpen();
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return cannotOpen();
    if (!S_ISREG(info.st_mode))
        return failure(ReadStatus::NotAFile, "not a file");
    if (static_cast<unsigned long long>(info.st_size) > maxBytes)
        return failure(ReadStatus::TooLarge, "the file is too large");

    // The size may change while we read (or be 0 for generated files): read
    // to the end, but never more than the cap.
    ReadResult result;
    result.bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t used = 0;
    for (;;) {
        if (used == result.bytes.size()) {
            if (used > maxBytes)
                return failure(ReadStatus::TooLarge, "the file is too large");
            result.bytes.resize(std::min(maxBytes + 1, std::max<std::size_t>(used * 2, 4096)));
        }
        const ssize_t got =
            ::read(fd.get(), result.bytes.data() + used, result.bytes.size() - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return failure(ReadStatus::CannotOpen,
                           std::string("cannot read the file: ") + std::strerror(errno));
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    if (used > maxBytes)
        return failure(ReadStatus::TooLarge, "the file is too large");
    result.bytes.resize(used);
    return result;
}

} // namespace korvane::files
