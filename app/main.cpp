// TestKorvane: the console composed with the stand-in control object, its
// readers and the reader windows.

#include "Application.h"
#include "CommandLine.h"
#include "ControlFactory.h"
#include "ReaderListing.h"
#include "DeviceReaderWindow.h"
#include "MainDialog.h"
#include "ReaderCatalog.h"
#include "ScriptCommand.h"
#include "SimulatedReaders.h"
#include "VirtualReaderWindow.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    // Information and checks answer on the terminal, with or without a display.
    const korvane::app::StartRequest request = korvane::app::readStartRequest(argc, argv);
    switch (request.mode) {
    case korvane::app::StartMode::Help:
        // With --script: the commands of the script language.
        std::fputs(korvane::script::scriptRequested(argc, argv)
                       ? korvane::script::scriptHelpText().c_str()
                       : korvane::app::usageText("TestKorvane").c_str(),
                   stdout);
        return 0;
    case korvane::app::StartMode::Misuse:
        std::fprintf(stderr, "TestKorvane: %s\n%s", request.problem.c_str(),
                     korvane::app::usageText("TestKorvane").c_str());
        return korvane::app::kMisuseExitCode;
    case korvane::app::StartMode::Version:
        std::fputs(korvane::app::versionText().c_str(), stdout);
        return 0;
    case korvane::app::StartMode::ListReaders: {
        const std::string list = korvane::readers::listAttachedReaders(korvane::opos::deviceKinds());
        // A list cut short by a full disk or a closed pipe must not pass for a whole one.
        const bool written =
            std::fputs(list.c_str(), stdout) >= 0 &&
            std::fflush(stdout) == 0 && !std::ferror(stdout);
        if (!written) {
            std::fprintf(stderr, "TestKorvane: the list of readers could not be written: %s\n",
                         std::strerror(errno));
            return 1;
        }
        return 0;
    }
    case korvane::app::StartMode::CheckServices: {
        const korvane::opos::ServicesCheck check =
            korvane::opos::checkServicesFile(request.servicesFile);
        std::fputs(check.text.c_str(), stdout);
        return check.problems ? 1 : 0;
    }
    case korvane::app::StartMode::Script:
        // An unattended run drives the same main dialog from a script, without a window.
        return korvane::script::runScriptCommand(argc, argv,
                                                 [] { return korvane::opos::createMsrControl(); });
    case korvane::app::StartMode::Console:
    case korvane::app::StartMode::Registration:
        break;
    }

    // The readers get their windows once the application exists.
    korvane::readers::SimulatedReaders* simulated = nullptr;
    korvane::readers::DeviceReaders* devices = nullptr;
    korvane::app::Application::Composition composition;
    composition.createControl = [&simulated, &devices] {
        korvane::opos::MsrControl msr = korvane::opos::createMsrControl();
        simulated = msr.simulated;
        devices = msr.devices;
        return std::move(msr.control);
    };
    composition.beforeRun = [&simulated, &devices](korvane::control::ControlObject&,
                                                   korvane::console::MainDialog& dialog) {
        // What went wrong in the services file is shown where the tester looks.
        QStringList problems;
        if (simulated)
            for (const std::string& problem : simulated->catalog().messages)
                problems << QString::fromStdString(problem);
        dialog.setStartupProblems(problems);

        const QList<QPointer<korvane::readers::ReaderWindow>> windows{
            simulated ? korvane::readers::installVirtualReaderWindow(*simulated) : nullptr,
            devices ? korvane::readers::installDeviceReaderWindow(*devices) : nullptr};
        // Ctrl+R: the window of whichever reader is open.
        dialog.setReaderWindowShower([windows] {
            for (const QPointer<korvane::readers::ReaderWindow>& window : windows)
                if (window && window->showAgain())
                    return;
        });
    };
    korvane::app::Application application(argc, argv, std::move(composition));
    return application.run();
}
