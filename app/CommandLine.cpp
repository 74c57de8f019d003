#include "CommandLine.h"

namespace korvane::app {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

std::string rawCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (argv[i] == nullptr)
            continue;
        if (i > 0)
            line += ' ';
        line += argv[i];
    }
    return line;
}

RegistrationSwitch scanRegistrationSwitch(std::string_view commandLine) {
    for (size_t i = 0; i < commandLine.size(); ++i) {
        if (commandLine[i] != '-' && commandLine[i] != '/')
            continue;
        const std::string_view rest = commandLine.substr(i + 1);
        if (equalsIgnoringCase(rest, "UnregServer"))
            return RegistrationSwitch::UnregServer;
        if (equalsIgnoringCase(rest, "RegServer"))
            return RegistrationSwitch::RegServer;
    }
    return RegistrationSwitch::None;
}

} // namespace korvane::app
