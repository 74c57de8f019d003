// TestKorvane: the console composed with the stand-in control object and its
// virtual reader window.

#include "Application.h"
#include "CommandLine.h"
#include "ControlFactory.h"
#include "ScriptCommand.h"
#include "VirtualReaderWindow.h"

#include <cstdio>

int main(int argc, char** argv) {
    // --help and --version answer on the terminal, with or without a display.
    switch (korvane::app::scanInformationRequest(argc, argv)) {
    case korvane::app::InformationRequest::Help:
        std::fputs(korvane::app::usageText("TestKorvane").c_str(), stdout);
        return 0;
    case korvane::app::InformationRequest::Version:
        std::fputs(korvane::app::versionText().c_str(), stdout);
        return 0;
    case korvane::app::InformationRequest::None:
        break;
    }

    // An unattended run drives the same main dialog from a script, without a window.
    if (korvane::script::scriptRequested(argc, argv))
        return korvane::script::runScriptCommand(argc, argv,
                                                 [] { return korvane::opos::createMsrControl(); });

    korvane::app::Application::Composition composition;
    composition.createControl = [] { return korvane::opos::createMsrControl(); };
    composition.beforeRun = [](korvane::control::ControlObject& control, QDialog&) {
        korvane::opos::installVirtualReaderWindow(control);
    };
    korvane::app::Application application(argc, argv, std::move(composition));
    return application.run();
}
