#include "ConsoleHost.h"

#include "DeviceReaders.h"
#include "DeviceSource.h"
#include "MainDialog.h"
#include "SimulatedReaders.h"
#include "SimulatedSource.h"

#include <QEventLoop>
#include <QObject>

namespace korvane::script {

namespace {

bool isCardNumber(const std::string& card) {
    if (card.empty() || card.size() > 9)
        return false;
    for (const char c : card)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string deckText(const readers::SimulatedSource& reader) {
    std::string text;
    for (const std::string& name : reader.cardNames())
        text += (text.empty() ? "\"" : ", \"") + name + "\"";
    return text.empty() ? std::string("no cards") : text;
}

} // namespace

std::string MsrReaderActions::swipe(const std::string& card) {
    readers::SimulatedSource* reader = simulatedReader();
    if (reader == nullptr)
        return notOpen();
    readers::SwipeOutcome outcome = readers::SwipeOutcome::NoSuchCard;
    if (card.empty())
        outcome = reader->swipe(0);
    else if (isCardNumber(card))
        outcome = reader->swipe(std::stoi(card) - 1);
    else
        outcome = reader->swipe(card);
    // A card the reader refuses (disabled, not authenticated) is part of the
    // session being tested, not a fault of the script.
    if (outcome == readers::SwipeOutcome::NoSuchCard)
        return "no card \"" + card + "\" in the deck of " + reader->name() + " (" +
               std::to_string(reader->deck().size()) + " cards: " + deckText(*reader) + ")";
    return {};
}

std::string MsrReaderActions::badSwipe(const std::vector<TrackFault>& faults) {
    readers::SimulatedSource* reader = simulatedReader();
    if (reader == nullptr)
        return notOpen();
    readers::TrackErrors errors;
    // No track named: a read that found no start sentinel on any track.
    if (faults.empty())
        errors.tracks.fill(readers::TrackError::Start);
    for (const TrackFault& fault : faults)
        errors.tracks.at(static_cast<std::size_t>(fault.track - 1)) = fault.error;
    if (reader->badSwipe(errors) == readers::SwipeOutcome::NoSuchCard)
        return "the deck of " + reader->name() + " is empty";
    return {};
}

std::string MsrReaderActions::statusUpdate(int32_t data) {
    readers::SimulatedSource* reader = simulatedReader();
    if (reader == nullptr)
        return notOpen();
    if (!reader->raiseStatusUpdate(data))
        return "the reader did not raise status " + std::to_string(data) +
               " (not enabled, PowerNotify off, or a power state it does not report)";
    return {};
}

std::string MsrReaderActions::directIO(int32_t eventNumber) {
    readers::SimulatedSource* reader = simulatedReader();
    if (reader == nullptr)
        return notOpen();
    if (!reader->raiseDirectIO(eventNumber, 0, std::string()))
        return "the reader did not raise DirectIO " + std::to_string(eventNumber) +
               " (not enabled)";
    return {};
}

std::string MsrReaderActions::replay(const std::string& path) {
    readers::DeviceSource* reader = m_devices ? m_devices->current() : nullptr;
    if (reader == nullptr)
        return "no real reader is open (Open a reader of kind wedge, hid or serial first)";
    QEventLoop loop;
    bool done = false;
    std::string error;
    const bool started = reader->replay(path, error, [&] {
        done = true;
        loop.quit();
    });
    if (!started)
        return error;
    if (!done)
        loop.exec();
    return {};
}

std::string MsrReaderActions::notOpen() const {
    if (m_devices && m_devices->current())
        return "the open reader " + m_devices->current()->name() +
               " is a real one: it reads what its device sends (reader replay FILE plays a "
               "recording into it)";
    return "no simulated reader is open (Open a device first)";
}

readers::SimulatedSource* MsrReaderActions::simulatedReader() const {
    return m_simulated ? m_simulated->current() : nullptr;
}

ConsoleHost::ConsoleHost(control::ControlObject& control, readers::SimulatedReaders* simulated,
                         readers::DeviceReaders* devices)
    : m_control(control) {
    if (simulated)
        for (const std::string& problem : simulated->catalog().messages)
            m_startupProblems << QString::fromStdString(problem);
    if (simulated || devices)
        m_reader = std::make_unique<MsrReaderActions>(simulated, devices);
}

ConsoleHost::~ConsoleHost() = default;

QWidget* ConsoleHost::mainDialog() {
    if (!m_dialog) {
        m_dialog = std::make_unique<console::MainDialog>(&m_control);
        // Scripts may look at the trace at any point: it records all along.
        m_dialog->callTrace().hold();
        QObject::connect(m_dialog.get(), &QDialog::finished, m_dialog.get(),
                         [this] { m_ended = true; });
        m_dialog->setStartupProblems(m_startupProblems);
        m_dialog->show();
        // A script meets them as a person does: before its first command.
        m_dialog->showStartupMessages();
    }
    return m_dialog.get();
}

QComboBox* ConsoleHost::deviceList() {
    return m_dialog ? m_dialog->deviceList() : nullptr;
}

QTabWidget* ConsoleHost::tabs() {
    return m_dialog ? m_dialog->tabWidget() : nullptr;
}

std::string ConsoleHost::reportText() const {
    return m_dialog ? m_dialog->reportText() : std::string();
}

std::string ConsoleHost::traceText() const {
    return m_dialog ? control::traceText(m_dialog->callTrace()) : std::string();
}

QString ConsoleHost::saveReport(const QString& path) {
    if (!m_dialog)
        mainDialog();
    return m_dialog->reportLog().save(path);
}

ReaderActions* ConsoleHost::reader() {
    return m_reader.get();
}

void ConsoleHost::end() {
    if (m_dialog && !m_ended)
        m_dialog->exitCommand();
    m_dialog.reset();
}

} // namespace korvane::script
