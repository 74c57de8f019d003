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

// "--help" (or "-h"), "--version" and "--list-readers" anywhere among the arguments ask for
// information only: no window, no display, no registry store. A registration
// switch at the end of the line still wins.
enum class InformationRequest { None, Help, Version, ListReaders };
InformationRequest scanInformationRequest(int argc, const char* const* argv);

// What --help and --version print.
std::string usageText(std::string_view program);
std::string versionText();

} // namespace korvane::app
