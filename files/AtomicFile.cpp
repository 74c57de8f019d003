#include "AtomicFile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::files {

namespace {

std::string systemMessage(int error) {
    return std::strerror(error);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where the bytes finally go: the path itself, or the file a link names.
// Empty result with a reason when the target is refused.
struct Target {
    std::string path;
    bool exists = false;
    mode_t mode = 0;
    std::string refusal;
};

std::string typeRefusal(mode_t mode) {
    if (S_ISDIR(mode))
        return "it is a folder, not a regular file";
    if (S_ISFIFO(mode))
        return "it is a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device, not a regular file";
    if (S_ISSOCK(mode))
        return "it is a socket, not a regular file";
    return "it is not a regular file";
}

Target resolveTarget(const std::string& path) {
    Target target;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT)
            target.refusal = systemMessage(errno);
        target.path = path;
        return target;
    }
    if (S_ISLNK(info.st_mode)) {
        if (::stat(path.c_str(), &info) != 0) {
            target.refusal = "it is a symbolic link to a file that cannot be reached (" +
                             systemMessage(errno) + ")";
            return target;
        }
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            target.refusal = systemMessage(errno);
            return target;
        }
        target.path = resolved;
        std::free(resolved);
    } else {
        target.path = path;
    }
    if (!S_ISREG(info.st_mode)) {
        target.refusal = typeRefusal(info.st_mode);
        return target;
    }
    target.exists = true;
    target.mode = info.st_mode & 07777;
    return target;
}

bool processGone(const std::string& pidText) {
    if (pidText.empty() || pidText.size() > 10)
        return false;
    long pid = 0;
    for (char c : pidText) {
        if (c < '0' || c > '9')
            return false;
        pid = pid * 10 + (c - '0');
    }
    if (pid <= 0 || pid > 0x7fffffff)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// A temporary of ours whose writer died between creating and renaming it
// holds a full or partial copy nobody will finish: remove it.
void removeStaleTemporaries(const std::string& folder, const std::string& prefix) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const auto dash = name.find('-', prefix.size());
        if (dash == std::string::npos || name.size() - dash - 1 != 6)
            continue;
        if (!processGone(name.substr(prefix.size(), dash - prefix.size())))
            continue;
        struct stat info {};
        const std::string full = folder + '/' + name;
        if (::lstat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(full.c_str());
    }
    ::closedir(dir);
}

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool writeAll(int fd, std::string_view bytes, int& error) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (written == 0) {
            error = ENOSPC;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

std::string temporaryPrefix(const std::string& fileName) {
    // Cut long names so the temporary's name stays within the system's limit.
    return "." + fileName.substr(0, 200) + ".korvane-";
}

std::string writeFileAtomically(const std::string& path, std::string_view bytes) {
    if (path.empty())
        return "no file name";
    if (path.find('\0') != std::string::npos)
        return "the file name contains a NUL byte";
    const Target target = resolveTarget(path);
    if (!target.refusal.empty())
        return target.refusal;

    const std::string folder = folderOf(target.path);
    const std::string prefix = temporaryPrefix(nameOf(target.path));
    removeStaleTemporaries(folder, prefix);

    std::string temporary =
        folder + '/' + prefix + std::to_string(static_cast<long>(::getpid())) + "-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return systemMessage(errno);

    auto fail = [&temporary](int error) {
        ::unlink(temporary.c_str());
        return systemMessage(error);
    };
    auto failOpen = [&fail, fd](int error) {
        ::close(fd);
        return fail(error);
    };
    if (::fchmod(fd, target.exists ? target.mode : newFileMode()) != 0)
        return failOpen(errno);
    if (int error = 0; !writeAll(fd, bytes, error))
        return failOpen(error);
    // Some file systems report a full disk only when the data is flushed.
    if (::fsync(fd) != 0)
        return failOpen(errno);
    if (::close(fd) != 0)
        return fail(errno);
    if (::rename(temporary.c_str(), target.path.c_str()) != 0)
        return fail(errno);

    // Make the rename itself durable; a file system without folder syncs is fine.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

} // namespace korvane::files
