#pragma once
// What the fuzz targets share: a scratch file for code that reads from a path,
// and a check that stops the run with a message when a promise is broken.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace korvane::fuzz {

// A private folder, made once per process, removed at exit. The name lives in
// a plain array so the exit handler never meets a destroyed object.
inline const char* scratchFolderName() {
    static char name[4096] = "";
    if (name[0] == '\0') {
        const std::string pattern =
            (std::filesystem::temp_directory_path() / "korvane-fuzz-XXXXXX").string();
        if (pattern.size() >= sizeof name) {
            std::fprintf(stderr, "temporary folder name too long\n");
            std::abort();
        }
        std::snprintf(name, sizeof name, "%s", pattern.c_str());
        if (mkdtemp(name) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolderName(), ignored);
        });
    }
    return name;
}

inline std::filesystem::path scratchFolder() {
    return scratchFolderName();
}

// Replaces the file `name` in the scratch folder with the bytes; returns its path.
inline std::string writeScratch(const std::string& name, const uint8_t* data, size_t size) {
    const auto path = scratchFolder() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
    return path.string();
}

inline std::string writeScratch(const std::string& name, const std::string& text) {
    return writeScratch(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

[[noreturn]] inline void broken(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, what);
    std::abort();
}

} // namespace korvane::fuzz

// Unlike assert, stays on in release builds.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::korvane::fuzz::broken(#condition, __FILE__, __LINE__);                               \
    } while (0)
