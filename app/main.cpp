// TestKorvane: the console composed with the stand-in control object, its
// readers and the virtual reader window of the simulated ones.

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
        // With --script: the commands of the script language.
        std::fputs(korvane::script::scriptRequested(argc, argv)
                       ? korvane::script::scriptHelpText().c_str()
                       : korvane::app::usageText("TestKorvane").c_str(),
                   stdout);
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

    // The simulated readers get their window once the application exists.
    korvane::readers::SimulatedReaders* simulated = nullptr;
    korvane::app::Application::Composition composition;
    composition.createControl = [&simulated] {
        korvane::opos::MsrControl msr = korvane::opos::createMsrControl();
        simulated = msr.simulated;
        return std::move(msr.control);
    };
    composition.beforeRun = [&simulated](korvane::control::ControlObject&, QDialog&) {
        if (simulated)
            korvane::readers::installVirtualReaderWindow(*simulated);
    };
    korvane::app::Application application(argc, argv, std::move(composition));
    return application.run();
}
