#pragma once
// The command line of an unattended run:
//   TestKorvane --script FILE|DIR ... [--junit FILE] [--report-dir DIR]
//               [--report OUT] [--visible] [--keep-card-data]
// The scripts follow --script directly; the first word after it is always
// taken as one (even if it starts with '-'), later ones until an option.

#include <optional>
#include <string>
#include <vector>

namespace korvane::script {

struct ScriptOptions {
    std::vector<std::string> scripts; // files and folders, as named
    std::optional<std::string> report;
    std::optional<std::string> junit;
    std::optional<std::string> reportDir;
    bool visible = false;
    bool keepCardData = false;
};

struct OptionsReading {
    std::optional<ScriptOptions> options;
    // Without options: what was wrong, one line; empty when --script is missing.
    std::string problem;
};

// args: the words after the program's name.
OptionsReading readScriptOptions(const std::vector<std::string>& args);

// The usage line of a script run, as --script --help and misuse print it.
extern const char* const kScriptUsage;

} // namespace korvane::script
