// realpath() for the kernel-shaped device tests. The testbed's preload
// library (umockdev 0.17) corrupts memory when realpath() is asked about one
// of its /dev nodes, and the readers resolve every device path with it (a
// by-id link to its node, a serial port to the node its lock file names).
// Defined in the test executable, this one is found before the preload
// library's: it follows links with readlink() and lstat(), which the testbed
// answers correctly, and maps the testbed's own folder back to "/".

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// "a/./b/../c" -> "/a/c", for an absolute path.
std::string normalised(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = path.find('/', at);
        const std::string part =
            path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos)
            break;
        at = slash + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

bool resolve(const char* input, std::string& out) {
    if (input == nullptr || *input == '\0') {
        errno = input == nullptr ? EINVAL : ENOENT;
        return false;
    }
    std::string path = input;
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr)
            return false;
        path = std::string(cwd) + "/" + path;
    }
    const char* root = std::getenv("UMOCKDEV_DIR");
    for (int hops = 0; hops < 40; ++hops) {
        path = normalised(path);
        // The first link among the path's components, if any.
        std::string prefix;
        size_t at = 1;
        bool followed = false;
        while (at <= path.size()) {
            const size_t slash = path.find('/', at);
            prefix = path.substr(0, slash);
            struct stat st {};
            if (::lstat(prefix.c_str(), &st) != 0)
                return false;
            if (S_ISLNK(st.st_mode)) {
                char target[PATH_MAX];
                const ssize_t n = ::readlink(prefix.c_str(), target, sizeof target - 1);
                if (n < 0)
                    return false;
                std::string next(target, static_cast<size_t>(n));
                if (root != nullptr && next.rfind(root, 0) == 0)
                    next = next.substr(std::strlen(root));
                if (next.empty() || next[0] != '/')
                    next = prefix.substr(0, prefix.rfind('/')) + "/" + next;
                path = next + (slash == std::string::npos ? "" : path.substr(slash));
                followed = true;
                break;
            }
            if (slash == std::string::npos)
                break;
            at = slash + 1;
        }
        if (!followed) {
            out = path;
            return true;
        }
    }
    errno = ELOOP;
    return false;
}

} // namespace

extern "C" char* realpath(const char* path, char* resolved) noexcept {
    std::string out;
    if (!resolve(path, out))
        return nullptr;
    if (out.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    if (resolved == nullptr)
        return ::strdup(out.c_str());
    std::memcpy(resolved, out.c_str(), out.size() + 1);
    return resolved;
}
