#pragma once
// The process: start-up, the registration switches, the main dialog's modal
// run and shutdown. The control object and any extra windows come from the
// composition in main.cpp, so the application itself does not know them.

#include "ServerModule.h"

#include "Dispatch.h"

#include <functional>
#include <memory>
#include <string>

namespace korvane::console {
class MainDialog;
}

namespace korvane::app {

class Application {
public:
    struct Composition {
        std::function<std::unique_ptr<control::ControlObject>()> createControl;
        // Called with the control once the main dialog exists, before it is
        // shown (may be empty): start-up problems, the reader windows.
        std::function<void(control::ControlObject&, console::MainDialog& mainDialog)> beforeRun;
    };

    // argc and argv must outlive the application, as Qt requires.
    Application(int& argc, char** argv, Composition composition);

    // Start-up, then the main dialog or the registration switch, then
    // shutdown. Returns the process exit code.
    int run();

    bool comInitialized() const { return m_comInitialized; }

private:
    int initInstance();
    int exitInstance(int exitCode);
    int handleRegistration(bool install);
    int runMainDialog();

    int& m_argc;
    char** m_argv;
    Composition m_composition;
    ServerModule m_module;
    bool m_comInitialized = false;
};

} // namespace korvane::app
