#pragma once
// TestKorvane --script FILE|DIR ... [--junit FILE] [--report-dir DIR] [--report OUT] [--visible]
// [--keep-card-data]: the unattended run of one script or a suite (see ScriptOptions.h);
// TestKorvane --script --help lists the commands.
// It owns the whole process from before the Qt application exists, so that
// the window can be kept off-screen.

#include "ControlFactory.h"

#include <functional>
#include <memory>
#include <string>

namespace korvane::script {

// True when the command line asks for a script run.
bool scriptRequested(int argc, char** argv);

// What "TestKorvane --script --help" prints: the options and every command.
std::string scriptHelpText();

// Runs each script against the real main dialog over a control object that createControl
// makes for it (and its readers, for the reader commands). One script file prints its report
// to standard output (or saves it to OUT); a suite prints a line per script and the closing
// count. Exit code: 0 when none failed, 1 when any did or a file could not be written, 2 when
// the options or a script are bad and nothing ran.
int runScriptCommand(int& argc, char** argv,
                     const std::function<opos::MsrControl()>& createControl);

} // namespace korvane::script
