#pragma once
// A ScriptHost over the real main dialog and the stand-in control object.

#include "ScriptHost.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <string>

namespace korvane::control {
class ControlObject;
}
namespace korvane::readers {
class SimulatedReaders;
class SimulatedSource;
class DeviceReaders;
class DeviceSource;
} // namespace korvane::readers
namespace korvane::console {
class MainDialog;
}

namespace korvane::script {

// The readers of the stand-in control, as the reader windows drive them: the
// simulated reader's actions, and replay into a real reader.
class MsrReaderActions : public ReaderActions {
public:
    // Either may be null (that kind of reader is not there).
    MsrReaderActions(readers::SimulatedReaders* simulated, readers::DeviceReaders* devices)
        : m_simulated(simulated), m_devices(devices) {}
    ReaderOutcome swipe(const std::string& card) override;
    ReaderOutcome badSwipe(const std::vector<TrackFault>& faults) override;
    ReaderOutcome statusUpdate(int32_t data) override;
    ReaderOutcome directIO(int32_t eventNumber) override;
    ReaderOutcome replay(const std::string& path) override;
    ReaderOutcome unplug() override;
    ReaderOutcome plug() override;
    std::string absence(const std::string& name) const override;

private:
    readers::SimulatedSource* simulatedReader() const;
    // Why a simulated reader's action cannot be done now.
    std::string notOpen() const;
    // The open real reader fed by recordings, or null with why not.
    readers::DeviceSource* replayedReader(const char* action, std::string& error) const;

    readers::SimulatedReaders* m_simulated;
    readers::DeviceReaders* m_devices;
};

class ConsoleHost : public ScriptHost {
public:
    // The control object must outlive the host; simulated and devices (either
    // may be null; both null: no reader commands) are the control's readers.
    // pendingWork tells what the control still has on its way (may be empty).
    ConsoleHost(control::ControlObject& control, readers::SimulatedReaders* simulated,
                readers::DeviceReaders* devices = nullptr,
                std::function<std::string()> pendingWork = {});
    ~ConsoleHost() override;

    QWidget* mainDialog() override;
    QComboBox* deviceList() override;
    QTabWidget* tabs() override;
    std::string reportText() const override;
    std::string traceText() const override;
    std::string traceFileText(bool keepCardData) const override;
    QString saveReport(const QString& path) override;
    ReaderActions* reader() override;
    void traceNote(const std::string& text) override;
    std::string pendingWork() const override;

    // Ends the session as closing the window does (a device still open is
    // closed), then destroys the dialog.
    void end();

private:
    control::ControlObject& m_control;
    std::unique_ptr<MsrReaderActions> m_reader;
    std::function<std::string()> m_pendingWork;
    // The readers' configuration problems, shown when the dialog starts.
    QStringList m_startupProblems;
    std::unique_ptr<console::MainDialog> m_dialog;
    bool m_ended = false;
};

} // namespace korvane::script
