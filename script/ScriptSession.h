#pragma once
// One script in a session of its own: a new control object and main dialog,
// the run, the files kept of it, then the dialog ended (a device still open
// is closed, which releases it) and everything destroyed, so the next script
// starts as a tester at a freshly started console would.

#include "ControlFactory.h"
#include "ScriptParser.h"
#include "ScriptRunner.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvane::script {

struct SessionFiles {
    std::vector<std::string> reports; // as Save Report writes it
    std::optional<std::string> trace; // as the Calls window saves it
};

struct SessionResult {
    bool controlCreated = true;
    RunOutcome outcome;
    std::string report; // as it stood when the script ended
    int64_t milliseconds = 0;
    // One line for each file that could not be written, with why.
    std::vector<std::string> writeProblems;
};

// Saved traces mask card data unless keepCardData.
SessionResult runInFreshSession(const Script& script,
                                const std::function<opos::MsrControl()>& createControl,
                                bool keepCardData, const SessionFiles& files);

} // namespace korvane::script
