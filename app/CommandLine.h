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

} // namespace korvane::app
