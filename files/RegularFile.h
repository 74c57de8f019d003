#pragma once
// Reads a whole file that must be a regular file of bounded size. Opening does
// not wait on a FIFO, and the type is checked on the opened file, so a name
// swapped for a FIFO or a device after a check cannot hang or flood us.

#include <cstddef>
#include <string>

namespace korvane::files {

enum class ReadStatus { Ok, Missing, CannotOpen, NotAFile, TooLarge };

struct ReadResult {
    ReadStatus status = ReadStatus::Ok;
    std::string bytes;
    std::string message; // empty when Ok, e.g. "the file is too large"
    bool ok() const { return status == ReadStatus::Ok; }
};

ReadResult readRegularFile(const std::string& path, std::size_t maxBytes);

} // namespace korvane::files
