#include "Application.h"

#include "CommandLine.h"
#include "MainDialog.h"
#include "RegistryStore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace korvane::app {

namespace {

bool displayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

// What to do without a display: a window needs one a person can see, and a
// script run needs none.
std::string noDisplayText(const char* program) {
    const std::string p = program;
    return "TestKorvane: no display (DISPLAY and WAYLAND_DISPLAY are not set), so the console "
           "window cannot be shown; nothing was started.\n"
           "To see the window, start it in a desktop session (or over ssh -X).\n"
           "Without a display, run a test script unattended; the report goes to standard "
           "output:\n"
           "    " + p + " --script FILE\n"
           "    " + p + " --script --help     (the commands of a script)\n";
}

// Runs the main dialog as the program's modal run: the call returns when the
// dialog ends, and its end ends the program. It is not application-modal,
// though: the stand-in's device windows (the virtual reader) are devices
// beside the console, not dialogs of it, and must keep taking input. The
// console's own dialogs are modal to it through the dialog seam.
void runUntilFinished(QDialog& dialog) {
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.setWindowModality(Qt::NonModal);
    dialog.show();
    loop.exec(QEventLoop::DialogExec);
}

} // namespace

Application::Application(int& argc, char** argv, Composition composition)
    : m_argc(argc), m_argv(argv), m_composition(std::move(composition)) {}

int Application::run() {
    return exitInstance(initInstance());
}

int Application::initInstance() {
    // Nothing to initialise for the object model on this platform; the flag
    // keeps shutdown symmetric with start-up.
    m_comInitialized = true;
    m_module.init();

    switch (scanRegistrationSwitch(rawCommandLine(m_argc, m_argv))) {
    case RegistrationSwitch::UnregServer:
        return handleRegistration(false);
    case RegistrationSwitch::RegServer:
        return handleRegistration(true);
    case RegistrationSwitch::None:
        break;
    }

    if (!m_module.registerClassObjects()) {
        m_comInitialized = false;
        return 1;
    }

    // Further start-up options are read here, before any window exists.

    // The end of the dialog ends the process.
    return runMainDialog();
}

int Application::handleRegistration(bool install) {
    // No window and no display needed: a core application is enough.
    std::unique_ptr<QCoreApplication> core;
    if (!QCoreApplication::instance())
        core = std::make_unique<QCoreApplication>(m_argc, m_argv);
    const QString module = QCoreApplication::applicationFilePath();
    const QString store = RegistryStore::defaultPath();
    const QString error =
        install ? m_module.registerServer(module, store) : m_module.unregisterServer(module, store);
    m_comInitialized = false;
    m_module.term();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s: registration failed: %s\n",
                     QFileInfo(module).completeBaseName().toLocal8Bit().constData(),
                     error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

int Application::runMainDialog() {
    if (!displayAvailable()) {
        std::fputs(noDisplayText(m_argc > 0 ? m_argv[0] : "TestKorvane").c_str(), stderr);
        return 1;
    }
    std::unique_ptr<QApplication> qt;
    if (!QCoreApplication::instance())
        qt = std::make_unique<QApplication>(m_argc, m_argv);
    QCoreApplication::setApplicationName(QStringLiteral("TestKorvane"));

    std::unique_ptr<control::ControlObject> controlObject;
    if (m_composition.createControl)
        controlObject = m_composition.createControl();
    if (!controlObject) {
        std::fprintf(stderr, "TestKorvane: the MSR control object could not be created.\n");
        return 1;
    }
    {
        console::MainDialog dialog(controlObject.get());
        if (m_composition.beforeRun)
            m_composition.beforeRun(*controlObject, dialog);
        runUntilFinished(dialog);
    }
    return 0;
}

int Application::exitInstance(int exitCode) {
    if (m_comInitialized) {
        m_module.revokeClassObjects();
        m_module.term();
        m_comInitialized = false;
    }
    return exitCode;
}

} // namespace korvane::app
