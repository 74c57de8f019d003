// TestKorvane: the console composed with the stand-in control object, its
// readers and the reader windows.

#include "Application.h"
#include "CommandLine.h"
#include "ControlFactory.h"
#include "DeviceLocator.h"
#include "DeviceReaderWindow.h"
#include "ScriptCommand.h"
#include "VirtualReaderWindow.h"

#include <cstdio>
#include <vector>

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
    case korvane::app::InformationRequest::ListReaders: {
        std::vector<korvane::readers::AttachedDevice> devices;
        for (const auto subsystem :
             {korvane::readers::Subsystem::Input, korvane::readers::Subsystem::Hidraw,
              korvane::readers::Subsystem::Tty})
            for (auto& device : korvane::readers::attachedDevices(subsystem))
                devices.push_back(std::move(device));
        std::fputs(korvane::readers::listReadersText(devices).c_str(), stdout);
        return 0;
    }
    case korvane::app::InformationRequest::None:
        break;
    }

    // An unattended run drives the same main dialog from a script, without a window.
    if (korvane::script::scriptRequested(argc, argv))
        return korvane::script::runScriptCommand(argc, argv,
                                                 [] { return korvane::opos::createMsrControl(); });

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
    composition.beforeRun = [&simulated, &devices](korvane::control::ControlObject&, QDialog&) {
        if (simulated)
            korvane::readers::installVirtualReaderWindow(*simulated);
        if (devices)
            korvane::readers::installDeviceReaderWindow(*devices);
    };
    korvane::app::Application application(argc, argv, std::move(composition));
    return application.run();
}
