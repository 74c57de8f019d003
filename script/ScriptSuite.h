#pragma once
// A suite of scripts: the files and folders named on the command line, every
// one read and checked before any runs, and what each run came to.

#include "ScriptParser.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::script {

struct ScriptFile {
    std::string path; // as named, or the folder as named with the file's name
    Script script;
};

struct LoadedScripts {
    std::vector<ScriptFile> files;
    // One line each: unreadable files, empty folders, malformed lines.
    // Nothing may run when there is any.
    std::vector<std::string> problems;
    bool ok() const { return problems.empty(); }
};

// A folder stands for its *.tks files (not hidden ones, not its subfolders),
// in the byte order of their names, so a suite runs in the same order
// everywhere.
LoadedScripts loadScripts(const std::vector<std::string>& named);

// Whether the named path is a folder (a suite even when it is the only one).
bool namesFolder(const std::string& path);

// The script's file name without its folder and without ".tks": what the
// files saved for it are called after.
std::string scriptStem(const std::string& path);

struct ScriptResult {
    enum class Verdict { Passed, Failed, Skipped };
    std::string path; // as ScriptFile::path
    Verdict verdict = Verdict::Passed;
    int line = 0;        // of the command that failed or skipped; 0 when none
    std::string message; // the command as written, and what was found
    std::string report;  // the report as Save Report writes it
    int64_t milliseconds = 0;
};

// "PATH: passed", "PATH:LINE: failed: MESSAGE", "PATH:LINE: skipped: MESSAGE".
std::string verdictLine(const ScriptResult& result);
// "N passed, N failed", and ", N skipped" when any was.
std::string closingLine(const std::vector<ScriptResult>& results);

} // namespace korvane::script
