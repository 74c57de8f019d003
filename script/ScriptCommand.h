#pragma once
// TestKorvane --script FILE [--report OUT] [--visible] [--keep-card-data]: the unattended run;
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

// Runs the script against the real main dialog over the control object that
// createControl makes (and its simulated readers, for the reader commands). Prints the report to
// standard output (or saves it to OUT). Exit code: 0 when every expectation held, 1 at the first
// one that did not, 2 when the options or the script are bad and nothing ran.
int runScriptCommand(int& argc, char** argv,
                     const std::function<opos::MsrControl()>& createControl);

} // namespace korvane::script
