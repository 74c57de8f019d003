#include "ScriptCommand.h"

#include "ConsoleHost.h"
#include "HealthCheckDialog.h"
#include "ScriptParser.h"
#include "ScriptRunner.h"

#include <QApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace korvane::script {

namespace {

const char* const kUsage =
    "usage: TestKorvane --script FILE [--report OUT] [--visible] [--keep-card-data]\n";

struct Options {
    std::string script;
    std::optional<std::string> report;
    bool visible = false;
    bool keepCardData = false;
};

// Fills options from argv; prints why and returns false on a bad line.
bool readOptions(int argc, char** argv, Options& options) {
    bool haveScript = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* what) -> std::optional<std::string> {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                std::fprintf(stderr, "TestKorvane: %s needs %s\n%s", arg.c_str(), what, kUsage);
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (arg == "--script" && !haveScript) {
            auto file = value("a script file");
            if (!file)
                return false;
            options.script = *file;
            haveScript = true;
        } else if (arg == "--report" && !options.report) {
            options.report = value("a file name");
            if (!options.report)
                return false;
        } else if (arg == "--visible") {
            options.visible = true;
        } else if (arg == "--keep-card-data") {
            options.keepCardData = true;
        } else {
            std::fprintf(stderr, "TestKorvane: unexpected argument \"%s\"\n%s", arg.c_str(),
                         kUsage);
            return false;
        }
    }
    if (!haveScript) {
        std::fprintf(stderr, "%s", kUsage);
        return false;
    }
    return true;
}

bool displayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

} // namespace

bool scriptRequested(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--script") == 0)
            return true;
    return false;
}

std::string scriptHelpText() {
    return std::string(kUsage) +
           "Runs a test script unattended against the console, as a tester would click, and\n"
           "prints the report (or saves it to OUT). Exit status 0 when every expectation\n"
           "held, 1 at the first that did not, 2 for a malformed script or bad options.\n"
           "Saved call traces mask card data (account number: first six and last four\n"
           "digits) unless --keep-card-data is given.\n"
           "\n"
           "One command a line; blanks separate arguments, double quotes hold one with\n"
           "blanks, and # starts a comment. The commands:\n" +
           commandListText();
}

int runScriptCommand(int& argc, char** argv,
                     const std::function<opos::MsrControl()>& createControl) {
    Options options;
    if (!readOptions(argc, argv, options))
        return 2;

    // The whole script is checked before anything runs.
    std::error_code ec;
    if (std::filesystem::is_directory(options.script, ec)) {
        std::fprintf(stderr, "TestKorvane: cannot read the script %s: it is a folder\n",
                     options.script.c_str());
        return 2;
    }
    std::ifstream in(options.script, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "TestKorvane: cannot read the script %s: %s\n", options.script.c_str(),
                     std::strerror(errno));
        return 2;
    }
    Script script = parseScript(in);
    script.folder = std::filesystem::absolute(options.script, ec).parent_path().string();
    if (in.bad()) {
        std::fprintf(stderr, "TestKorvane: cannot read the script %s\n", options.script.c_str());
        return 2;
    }
    if (!script.errors.empty()) {
        for (const ParseError& error : script.errors)
            std::fprintf(stderr, "%s:%d: %s\n", options.script.c_str(), error.line,
                         error.reason.c_str());
        if (script.errorCount > script.errors.size())
            std::fprintf(stderr, "%s: %zu malformed lines in all; the first %zu are listed\n",
                         options.script.c_str(), script.errorCount, script.errors.size());
        return 2;
    }

    if (!options.visible) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else if (!displayAvailable() && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        std::fprintf(stderr, "TestKorvane: --visible needs a display\n");
        return 2;
    }
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TestKorvane"));

    opos::MsrControl msr = createControl ? createControl() : opos::MsrControl{};
    std::unique_ptr<control::ControlObject>& controlObject = msr.control;
    if (!controlObject) {
        std::fprintf(stderr, "TestKorvane: the MSR control object could not be created.\n");
        return 1;
    }

    int exitCode = 0;
    {
        // A real reader's interactive CheckHealth asks through a dialog the script answers.
        if (msr.devices)
            readers::installInteractiveHealthCheck(*msr.devices);
        ConsoleHost host(*controlObject, msr.simulated, msr.devices, msr.pendingWork);
        ScriptRunner runner(host);
        runner.setKeepCardData(options.keepCardData);
        const RunOutcome outcome = runner.run(script);

        if (options.report) {
            const QString error = host.saveReport(QString::fromStdString(*options.report));
            if (!error.isEmpty()) {
                std::fprintf(stderr, "TestKorvane: cannot write the report %s: %s\n",
                             options.report->c_str(), error.toLocal8Bit().constData());
                exitCode = 1;
            }
        } else {
            const std::string report = host.reportText();
            std::fwrite(report.data(), 1, report.size(), stdout);
            std::fflush(stdout);
        }
        if (!outcome.passed) {
            if (outcome.line > 0)
                std::fprintf(stderr, "%s:%d: %s\n", options.script.c_str(), outcome.line,
                             outcome.message.toUtf8().constData());
            else
                std::fprintf(stderr, "%s: %s\n", options.script.c_str(),
                             outcome.message.toUtf8().constData());
            exitCode = 1;
        }
        // Whatever closing shows now is acknowledged without a word.
        runner.finish();
        host.end();
    }
    return exitCode;
}

} // namespace korvane::script
