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

InformationRequest scanInformationRequest(int argc, const char* const* argv) {
    if (scanRegistrationSwitch(rawCommandLine(argc, argv)) != RegistrationSwitch::None)
        return InformationRequest::None;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr)
            continue;
        const std::string_view arg(argv[i]);
        if (arg == "--help" || arg == "-h")
            return InformationRequest::Help;
        if (arg == "--version")
            return InformationRequest::Version;
        if (arg == "--list-readers")
            return InformationRequest::ListReaders;
    }
    return InformationRequest::None;
}

std::string usageText(std::string_view program) {
    std::string text = "Usage: ";
    text += program;
    text += R"( [OPTION]
An interactive test console for magnetic stripe readers (OPOS / UnifiedPOS 1.13).

Without options it opens the console window; the device list is read from
Names.xml in the working folder.

Options:
  --script FILE [--report OUT] [--visible] [--keep-card-data]
                  run a test script unattended against the console and print
                  the report (or save it to OUT as Save Report would); the
                  window stays off-screen unless --visible; call traces it
                  saves keep full card data only with --keep-card-data (else
                  the account number shows its first six and last four digits
                  only, the rest of the tracks a fixed digit). Exit status 0 when
                  every expectation held, 1 at the first that did not, 2 for a
                  malformed script or bad options (nothing runs);
                  --script --help lists the commands of a script
  /RegServer      write the program's registration into the registry store
                  and end without a window
  /UnregServer    remove that registration and end without a window
                  (either switch may start with "-" or "/", in any case, and
                  counts only as the last word of the command line)
  --list-readers  list the card readers attached to this machine (keyboard
                  wedges, HID readers, serial ports), each with a services-file
                  line to paste, and end
  -h, --help      print this help and end
  --version       print the version and end

Environment:
  KORVANE_SERVICES   services file with extra readers (simulated or real)
                     (default ~/.config/TestKorvane/services.xml)
  KORVANE_REGISTRY   registry store (default ~/.config/TestKorvane/registry.reg)
  KORVANE_LOCK_DIR   folder of the claim locks (default under $XDG_RUNTIME_DIR)
)";
    return text;
}

std::string versionText() {
    return "TestKorvane " KORVANE_VERSION "\n";
}

} // namespace korvane::app
