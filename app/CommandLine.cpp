#include "CommandLine.h"

#include <algorithm>
#include <vector>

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

StartRequest readStartRequest(int argc, const char* const* argv) {
    StartRequest request;
    if (scanRegistrationSwitch(rawCommandLine(argc, argv)) != RegistrationSwitch::None) {
        request.mode = StartMode::Registration;
        return request;
    }
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i)
        if (argv[i] != nullptr)
            args.emplace_back(argv[i]);
    const auto has = [&args](std::string_view word) {
        return std::find(args.begin(), args.end(), word) != args.end();
    };
    if (has("--help") || has("-h")) {
        request.mode = StartMode::Help;
        return request;
    }
    if (has("--script")) {
        request.mode = StartMode::Script;
        return request;
    }
    if (args.empty())
        return request;
    // A registration switch with more after it is not one: such a line opens
    // the console, as it always has, rather than being refused.
    for (const std::string_view arg : args) {
        if (arg.size() > 1 && (arg.front() == '-' || arg.front() == '/') &&
            scanRegistrationSwitch(arg) != RegistrationSwitch::None)
            return request;
    }

    const auto misuse = [&request](std::string problem) {
        request.mode = StartMode::Misuse;
        request.problem = std::move(problem);
        return request;
    };
    const std::string_view first = args.front();
    const bool alone = args.size() == 1;
    if (first == "--version" && alone) {
        request.mode = StartMode::Version;
        return request;
    }
    if (first == "--list-readers" && alone) {
        request.mode = StartMode::ListReaders;
        return request;
    }
    if (first == "--check-services" && args.size() <= 2) {
        if (!alone && (args[1].empty() || args[1].front() == '-'))
            return misuse("--check-services takes a file name, not \"" + std::string(args[1]) +
                          "\"");
        request.mode = StartMode::CheckServices;
        if (!alone)
            request.servicesFile = std::string(args[1]);
        return request;
    }
    for (const std::string_view word : {"--version", "--list-readers", "--check-services"})
        if (has(word))
            return misuse(std::string(word) + " is used alone");
    for (const std::string_view word :
         {"--report", "--visible", "--junit", "--report-dir", "--keep-card-data"})
        if (has(word))
            return misuse(std::string(word) + " belongs to --script");
    for (const std::string_view arg : args)
        if (!arg.empty() && (arg.front() == '-' || arg.front() == '/'))
            return misuse("unknown option \"" + std::string(arg) + "\"");
    return misuse("unexpected argument \"" + std::string(args.front()) + "\"");
}

std::string usageText(std::string_view program) {
    std::string text = "Usage: ";
    text += program;
    text += R"( [OPTION]
An interactive test console for magnetic stripe readers (OPOS / UnifiedPOS 1.13).

Without options it opens the console window; the device list is read from
Names.xml in the working folder. It needs a display (a desktop session); without
one, run a test script with --script.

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
  --script FILE|DIR ... [--junit FILE] [--report-dir DIR]
                  run a suite: several scripts, or a folder's *.tks in name
                  order, each in a fresh session; one's failure does not stop
                  the others. Prints a line per script and ends with
                  "N passed, N failed" (", N skipped" when a script's
                  require reader found its reader absent). --junit writes the
                  results as JUnit XML; --report-dir keeps each script's report
                  and call trace. Exit status 0 when none failed, 1 when any
                  did, 2 when a script cannot be read or is malformed (then
                  none runs)
  /RegServer      write the program's registration into the registry store
                  and end without a window
  /UnregServer    remove that registration and end without a window
                  (either switch may start with "-" or "/", in any case, and
                  counts only as the last word of the command line)
  --list-readers  list the card readers attached to this machine (keyboard
                  wedges, HID readers, serial ports), each with a services-file
                  line to paste, and end
  --check-services [FILE]
                  check a services file (by default the one the console reads,
                  see KORVANE_SERVICES) and its card decks without a display;
                  print each problem as FILE:LINE: what. Exit status 0 when
                  there is none, 1 otherwise
  -h, --help      print this help and end
  --version       print the version and end

An unknown or misplaced option prints this help to standard error and ends
with exit status 2.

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
