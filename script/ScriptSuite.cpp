#include "ScriptSuite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace korvane::script {

namespace fs = std::filesystem;

namespace {

// The problems of one script file, as a single script run has always told them.
void loadFile(const std::string& path, LoadedScripts& loaded) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        loaded.problems.push_back("TestKorvane: cannot read the script " + path +
                                  ": it is a folder");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        loaded.problems.push_back("TestKorvane: cannot read the script " + path + ": " +
                                  std::strerror(errno));
        return;
    }
    Script script = parseScript(in);
    script.folder = fs::absolute(path, ec).parent_path().string();
    if (in.bad()) {
        loaded.problems.push_back("TestKorvane: cannot read the script " + path);
        return;
    }
    for (const ParseError& error : script.errors)
        loaded.problems.push_back(path + ":" + std::to_string(error.line) + ": " + error.reason);
    if (script.errorCount > script.errors.size())
        loaded.problems.push_back(path + ": " + std::to_string(script.errorCount) +
                                  " malformed lines in all; the first " +
                                  std::to_string(script.errors.size()) + " are listed");
    if (script.errors.empty())
        loaded.files.push_back({path, std::move(script)});
}

void loadFolder(const std::string& folder, LoadedScripts& loaded) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (name.size() > 4 && name.front() != '.' && name.ends_with(".tks") &&
            it->is_regular_file(typeError))
            names.push_back(name);
    }
    if (ec) {
        loaded.problems.push_back("TestKorvane: cannot read the folder " + folder + ": " +
                                  ec.message());
        return;
    }
    if (names.empty()) {
        loaded.problems.push_back("TestKorvane: no scripts (*.tks) in the folder " + folder);
        return;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        loadFile((fs::path(folder) / name).string(), loaded);
}

} // namespace

bool namesFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

LoadedScripts loadScripts(const std::vector<std::string>& named) {
    LoadedScripts loaded;
    for (const std::string& path : named) {
        if (namesFolder(path))
            loadFolder(path, loaded);
        else
            loadFile(path, loaded);
    }
    return loaded;
}

std::string scriptStem(const std::string& path) {
    std::string name = fs::path(path).filename().string();
    if (name.size() > 4 && name.ends_with(".tks"))
        name.resize(name.size() - 4);
    return name;
}

std::string verdictLine(const ScriptResult& result) {
    std::string place = result.path;
    if (result.line > 0)
        place += ":" + std::to_string(result.line);
    switch (result.verdict) {
    case ScriptResult::Verdict::Passed:
        return place + ": passed";
    case ScriptResult::Verdict::Failed:
        return place + ": failed: " + result.message;
    case ScriptResult::Verdict::Skipped:
        return place + ": skipped: " + result.message;
    }
    return place;
}

std::string closingLine(const std::vector<ScriptResult>& results) {
    const auto count = [&results](ScriptResult::Verdict verdict) {
        return std::to_string(
            std::count_if(results.begin(), results.end(),
                          [verdict](const ScriptResult& r) { return r.verdict == verdict; }));
    };
    std::string line = count(ScriptResult::Verdict::Passed) + " passed, " +
                       count(ScriptResult::Verdict::Failed) + " failed";
    const std::string skipped = count(ScriptResult::Verdict::Skipped);
    if (skipped != "0")
        line += ", " + skipped + " skipped";
    return line;
}

} // namespace korvane::script
