#pragma once
// Replaces a file's contents all at once: the bytes go to a temporary file
// beside the target, are flushed to the disk and checked, and only then is
// the temporary renamed over the target. A failure at any step (a full disk,
// a file-size limit, a kill) leaves the old file exactly as it was.
//
// The target must be missing, a regular file, or a symbolic link to one (the
// link's file is replaced and the link kept). A FIFO, a device, a folder or a
// socket is refused rather than replaced by a regular file.
//
// Temporary files are hidden (".NAME.korvane-PID-XXXXXX"); one left behind by
// a process that no longer runs is removed by the next save to the same name.

#include <string>
#include <string_view>

namespace korvane::files {

// Empty on success, otherwise why not, in the system's words where it has
// some (e.g. "No space left on device"). The caller names the file.
std::string writeFileAtomically(const std::string& path, std::string_view bytes);

// The prefix of the temporary files made for the target's file name.
std::string temporaryPrefix(const std::string& fileName);

} // namespace korvane::files
