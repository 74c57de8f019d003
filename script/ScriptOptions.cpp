#include "ScriptOptions.h"

namespace korvane::script {

const char* const kScriptUsage =
    "usage: TestKorvane --script FILE|DIR ... [--junit FILE] [--report-dir DIR] [--report OUT]\n"
    "                   [--visible] [--keep-card-data]\n";

OptionsReading readScriptOptions(const std::vector<std::string>& args) {
    ScriptOptions options;
    bool haveScript = false;
    const auto refuse = [](std::string problem) { return OptionsReading{{}, std::move(problem)}; };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&](std::optional<std::string>& into, const char* what) {
            if (i + 1 >= args.size() || args[i + 1].empty())
                return arg + " needs " + what;
            into = args[++i];
            return std::string();
        };
        std::string problem;
        if (arg == "--script" && !haveScript) {
            std::optional<std::string> first;
            problem = value(first, "a script file or folder");
            if (first) {
                options.scripts.push_back(*first);
                while (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-')
                    options.scripts.push_back(args[++i]);
            }
            haveScript = true;
        } else if (arg == "--report" && !options.report) {
            problem = value(options.report, "a file name");
        } else if (arg == "--junit" && !options.junit) {
            problem = value(options.junit, "a file name");
        } else if (arg == "--report-dir" && !options.reportDir) {
            problem = value(options.reportDir, "a folder");
        } else if (arg == "--visible") {
            options.visible = true;
        } else if (arg == "--keep-card-data") {
            options.keepCardData = true;
        } else {
            problem = "unexpected argument \"" + arg + "\"";
        }
        if (!problem.empty())
            return refuse(problem);
    }
    if (!haveScript)
        return refuse({});
    return {std::move(options), {}};
}

} // namespace korvane::script
