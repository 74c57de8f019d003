#include "ScriptCommand.h"

#include "AtomicFile.h"
#include "CommandTable.h"
#include "JUnitReport.h"
#include "ScriptOptions.h"
#include "ScriptSession.h"
#include "ScriptSuite.h"

#include <QApplication>
#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace korvane::script {

namespace {

bool displayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

int misuse(const std::string& problem) {
    if (!problem.empty())
        std::fprintf(stderr, "TestKorvane: %s\n", problem.c_str());
    std::fputs(kScriptUsage, stderr);
    return 2;
}

// Where the report and the call trace of a script are kept with --report-dir.
SessionFiles filesInReportDir(const std::string& folder, const std::string& script) {
    const std::filesystem::path base = std::filesystem::path(folder) / scriptStem(script);
    return {{base.string() + ".report.txt"}, base.string() + ".trace.txt"};
}

// Two scripts of the same name in different folders would overwrite each
// other's files; empty when the names are distinct.
std::string clashingNames(const std::vector<ScriptFile>& files) {
    std::map<std::string, std::string> seen;
    for (const ScriptFile& file : files) {
        const auto [place, added] = seen.emplace(scriptStem(file.path), file.path);
        if (!added)
            return "--report-dir: the scripts " + place->second + " and " + file.path +
                   " would write the same files; rename one";
    }
    return {};
}

std::string utcTimestamp() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
}

ScriptResult resultOf(const ScriptFile& file, const SessionResult& session) {
    ScriptResult result;
    result.path = file.path;
    result.verdict = !session.outcome.passed   ? ScriptResult::Verdict::Failed
                     : session.outcome.skipped ? ScriptResult::Verdict::Skipped
                                               : ScriptResult::Verdict::Passed;
    if (result.verdict != ScriptResult::Verdict::Passed) {
        result.line = session.outcome.line;
        result.message = session.outcome.message.toStdString();
    }
    result.report = session.report;
    result.milliseconds = session.milliseconds;
    return result;
}

} // namespace

bool scriptRequested(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--script") == 0)
            return true;
    return false;
}

std::string scriptHelpText() {
    return std::string(kScriptUsage) +
           "Runs test scripts unattended against the console, as a tester would click.\n"
           "One script file: prints its report (or saves it to OUT); exit status 0 when\n"
           "every expectation held, 1 at the first that did not, 2 for a malformed script\n"
           "or bad options.\n"
           "Several, or a folder (its *.tks in name order): a suite. Each script runs in a\n"
           "fresh session, and one's failure does not stop the others; a line per script,\n"
           "then \"N passed, N failed\" (\", N skipped\" when a require reader command\n"
           "skipped any). --junit FILE writes the results as JUnit XML; --report-dir DIR\n"
           "keeps each script's report and call trace (NAME.report.txt, NAME.trace.txt).\n"
           "Exit status 0 when none failed, 1 when any did (or a file could not be\n"
           "written), 2 when a script cannot be read or is malformed: then none runs.\n"
           "Saved call traces mask card data (account number: first six and last four\n"
           "digits) unless --keep-card-data is given.\n"
           "\n"
           "One command a line; blanks separate arguments, double quotes hold one with\n"
           "blanks, and # starts a comment. The commands:\n" +
           commandListText();
}

int runScriptCommand(int& argc, char** argv,
                     const std::function<opos::MsrControl()>& createControl) {
    const OptionsReading reading =
        readScriptOptions(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    if (!reading.options)
        return misuse(reading.problem);
    const ScriptOptions& options = *reading.options;
    // One script file keeps the output it has always had; several, or a
    // folder, make a suite with a line for each and the closing count.
    const bool suite = options.scripts.size() > 1 || namesFolder(options.scripts.front());
    if (suite && options.report)
        return misuse("--report takes the report of one script; a suite keeps them with "
                      "--report-dir DIR");

    // Every script is checked before anything runs.
    const LoadedScripts loaded = loadScripts(options.scripts);
    if (!loaded.ok()) {
        for (const std::string& problem : loaded.problems)
            std::fprintf(stderr, "%s\n", problem.c_str());
        return 2;
    }
    if (options.reportDir) {
        if (const std::string clash = clashingNames(loaded.files); !clash.empty())
            return misuse(clash);
        std::error_code ec;
        std::filesystem::create_directories(*options.reportDir, ec);
        if (!std::filesystem::is_directory(*options.reportDir, ec)) {
            std::fprintf(stderr, "TestKorvane: --report-dir %s is not a folder that can be made\n",
                         options.reportDir->c_str());
            return 2;
        }
    }

    if (!options.visible) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else if (!displayAvailable() && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        std::fprintf(stderr, "TestKorvane: --visible needs a display\n");
        return 2;
    }
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TestKorvane"));

    const std::string started = utcTimestamp();
    std::vector<ScriptResult> results;
    bool unwritten = false;
    for (const ScriptFile& file : loaded.files) {
        SessionFiles files;
        if (options.reportDir)
            files = filesInReportDir(*options.reportDir, file.path);
        if (options.report)
            files.reports.push_back(*options.report);
        const SessionResult session =
            runInFreshSession(file.script, createControl, options.keepCardData, files);
        if (!session.controlCreated && !suite) {
            std::fprintf(stderr, "TestKorvane: the MSR control object could not be created.\n");
            return 1;
        }
        for (const std::string& problem : session.writeProblems)
            std::fprintf(stderr, "TestKorvane: %s\n", problem.c_str());
        unwritten = unwritten || !session.writeProblems.empty();
        results.push_back(resultOf(file, session));
        const ScriptResult& result = results.back();

        if (suite) {
            std::printf("%s\n", verdictLine(result).c_str());
        } else {
            if (!options.report)
                std::fwrite(result.report.data(), 1, result.report.size(), stdout);
            std::fflush(stdout);
            // A failure is told as it always was: where, the command, what was found.
            if (result.verdict == ScriptResult::Verdict::Failed)
                std::fprintf(stderr, "%s%s: %s\n", result.path.c_str(),
                             result.line > 0 ? (":" + std::to_string(result.line)).c_str() : "",
                             result.message.c_str());
            else if (result.verdict == ScriptResult::Verdict::Skipped)
                std::fprintf(stderr, "%s\n", verdictLine(result).c_str());
        }
        std::fflush(stdout);
    }

    if (options.junit) {
        const std::string error =
            files::writeFileAtomically(*options.junit, junitXml(results, started));
        if (!error.empty()) {
            std::fprintf(stderr, "TestKorvane: cannot write the JUnit file %s: %s\n",
                         options.junit->c_str(), error.c_str());
            unwritten = true;
        }
    }
    if (suite) {
        std::printf("%s\n", closingLine(results).c_str());
        std::fflush(stdout);
    }
    const bool failed = std::any_of(results.begin(), results.end(), [](const ScriptResult& r) {
        return r.verdict == ScriptResult::Verdict::Failed;
    });
    return failed || unwritten ? 1 : 0;
}

} // namespace korvane::script
