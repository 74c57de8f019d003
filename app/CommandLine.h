#pragma once
// The registration switches on the command line.

#include <string>
#include <string_view>

namespace korvane::app {

enum class RegistrationSwitch { None, RegServer, UnregServer };

// The program path and its arguments joined by single spaces.
std::string rawCommandLine(int argc, const char* const* argv);

// After each "-" or "/" the whole rest of the line is compared, ignoring case,
// with "UnregServer" and then "RegServer": a switch counts only as the last
// text on the line. The first match decides.
RegistrationSwitch scanRegistrationSwitch(std::string_view commandLine);

// What the command line asks for, read before anything else starts.
//   - A registration switch at the end of the line wins over everything.
//   - "--help" (or "-h") anywhere: the usage (with --script, the script's).
//   - "--script" anywhere: a script run, whose own options the run reads.
//   - "--version", "--list-readers" and "--check-services [FILE]" alone.
//   - No arguments: the console window.
// Anything else is a mistake: Misuse, with the reason in 'problem'.
enum class StartMode {
    Console,
    Registration,
    Help,
    Version,
    ListReaders,
    CheckServices,
    Script,
    Misuse
};
struct StartRequest {
    StartMode mode = StartMode::Console;
    std::string servicesFile; // CheckServices: the file named, or empty for the default
    std::string problem;      // Misuse: what was wrong, for the line before the usage
};
StartRequest readStartRequest(int argc, const char* const* argv);

// The exit status of a command line that was not understood (as getopt tools do).
inline constexpr int kMisuseExitCode = 2;

// What --help and --version print.
std::string usageText(std::string_view program);
std::string versionText();

} // namespace korvane::app
