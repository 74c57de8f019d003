#pragma once
// A ScriptHost over the real main dialog and the stand-in control object.

#include "ScriptHost.h"

#include <memory>

namespace korvane::control {
class ControlObject;
}
namespace korvane::readers {
class SimulatedReaders;
}
namespace korvane::console {
class MainDialog;
}

namespace korvane::script {

// The simulated reader of the stand-in control, as the virtual reader window
// drives it.
class MsrReaderActions : public ReaderActions {
public:
    explicit MsrReaderActions(readers::SimulatedReaders& readers) : m_readers(readers) {}
    std::string swipe(const std::string& card) override;
    std::string badSwipe(const std::vector<TrackFault>& faults) override;
    std::string statusUpdate(int32_t data) override;
    std::string directIO(int32_t eventNumber) override;

private:
    readers::SimulatedReaders& m_readers;
};

class ConsoleHost : public ScriptHost {
public:
    // The control object must outlive the host; simulated (may be null: no
    // reader commands) are the control's simulated readers.
    ConsoleHost(control::ControlObject& control, readers::SimulatedReaders* simulated);
    ~ConsoleHost() override;

    QWidget* mainDialog() override;
    QComboBox* deviceList() override;
    QTabWidget* tabs() override;
    std::string reportText() const override;
    std::string traceText() const override;
    QString saveReport(const QString& path) override;
    ReaderActions* reader() override;

    // Ends the session as closing the window does (a device still open is
    // closed), then destroys the dialog.
    void end();

private:
    control::ControlObject& m_control;
    std::unique_ptr<MsrReaderActions> m_reader;
    std::unique_ptr<console::MainDialog> m_dialog;
    bool m_ended = false;
};

} // namespace korvane::script
