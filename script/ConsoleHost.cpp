#include "ConsoleHost.h"

#include "DeviceAddress.h"
#include "DeviceMatch.h"
#include "DeviceReaders.h"
#include "DeviceSource.h"
#include "MainDialog.h"
#include "ReaderCatalog.h"
#include "SimulatedReaders.h"
#include "SimulatedSource.h"

#include <QEventLoop>
#include <QObject>

namespace korvane::script {

namespace {

bool sameName(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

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

ReaderOutcome MsrReaderActions::swipe(const std::string& card) {
    readers::SimulatedSource* reader = simulatedReader();
    if (reader == nullptr)
        return ReaderOutcome::scriptError(notOpen());
    readers::SwipeOutcome outcome = readers::SwipeOutcome::NoSuchCard;
    if (card.empty())
        outcome = reader->swipe(0);
    else if (isCardNumber(card))
        outcome = reader->swipe(std::stoi(card) - 1);
    else
        outcome = reader->swipe(card);
    if (outcome == readers::SwipeOutcome::NoSuchCard)
        return ReaderOutcome::scriptError(
            "no card \"" + card + "\" in the deck of " + reader->name() + " (" +
            std::to_string(reader->deck().size()) + " cards: " + deckText(*reader) + ")");
    // A card the reader refuses (disabled, not authenticated) is part of the
    // session being tested, not a fault of the script.
    if (outcome == readers::SwipeOutcome::NotEnabled ||
        outcome == readers::SwipeOutcome::NotAuthenticated)
        return ReaderOutcome::noted(std::string("swipe ") +
                                    readers::swipeOutcomeText(outcome));
    return ReaderOutcome::done();
}

ReaderOutcome MsrReaderActions::badSwipe(const std::vector<TrackFault>& faults) {
    readers::SimulatedSource* reader = simulatedReader();
    if (reader == nullptr)
        return ReaderOutcome::scriptError(notOpen());
    readers::TrackErrors errors;
    // No track named: a read that found no start sentinel on any track.
    if (faults.empty())
        errors.tracks.fill(readers::TrackError::Start);
    for (const TrackFault& fault : faults)
        errors.tracks.at(static_cast<std::size_t>(fault.track - 1)) = fault.error;
    const readers::SwipeOutcome outcome = reader->badSwipe(errors);
    if (outcome == readers::SwipeOutcome::NoSuchCard)
        return ReaderOutcome::scriptError("the deck of " + reader->name() + " is empty");
    if (outcome == readers::SwipeOutcome::NotEnabled ||
        outcome == readers::SwipeOutcome::NotAuthenticated)
        return ReaderOutcome::noted(std::string("bad swipe ") +
                                    readers::swipeOutcomeText(outcome));
    return ReaderOutcome::done();
}

ReaderOutcome MsrReaderActions::statusUpdate(int32_t data) {
    readers::SimulatedSource* reader = simulatedReader();
    if (reader == nullptr)
        return ReaderOutcome::scriptError(notOpen());
    const std::string why = reader->statusRefusal(data);
    if (!reader->raiseStatusUpdate(data))
        return ReaderOutcome::noted("status " + std::to_string(data) + " not raised: " +
                                    (why.empty() ? std::string("the reader refused it") : why));
    return ReaderOutcome::done();
}

ReaderOutcome MsrReaderActions::directIO(int32_t eventNumber) {
    readers::SimulatedSource* reader = simulatedReader();
    if (reader == nullptr)
        return ReaderOutcome::scriptError(notOpen());
    if (!reader->raiseDirectIO(eventNumber, 0, std::string()))
        return ReaderOutcome::noted("DirectIO " + std::to_string(eventNumber) +
                                    " not raised: the device is not enabled");
    return ReaderOutcome::done();
}

ReaderOutcome MsrReaderActions::replay(const std::string& path) {
    readers::DeviceSource* reader = m_devices ? m_devices->current() : nullptr;
    if (reader == nullptr)
        return ReaderOutcome::scriptError(
            "no real reader is open (Open a reader with a kind=\"...\" in the services file first)");
    QEventLoop loop;
    bool done = false;
    std::string error;
    const bool started = reader->replay(path, error, [&] {
        done = true;
        loop.quit();
    });
    if (!started)
        return ReaderOutcome::scriptError(error);
    if (!done)
        loop.exec();
    // The reader may have been closed while it played.
    reader = m_devices->current();
    if (reader != nullptr && reader->isUnplugged())
        return ReaderOutcome::noted("replay reached nothing: the reader is unplugged");
    if (reader != nullptr && reader->swipesNotTaken() > 0)
        return ReaderOutcome::noted(std::to_string(reader->swipesNotTaken()) + " swipe(s) " +
                                    readers::swipeOutcomeText(reader->lastRefusal()));
    return ReaderOutcome::done();
}

readers::DeviceSource* MsrReaderActions::replayedReader(const char* action,
                                                       std::string& error) const {
    readers::DeviceSource* reader = m_devices ? m_devices->current() : nullptr;
    if (reader == nullptr)
        error = std::string("reader ") + action +
                ": no real reader is open (Open a reader with device=\"replay\" first)";
    else if (!reader->isReplayOnly())
        error = std::string("reader ") + action + ": " + reader->name() +
                " reads a device; only its cable unplugs it (device=\"replay\" readers can be "
                "unplugged by a script)";
    return error.empty() ? reader : nullptr;
}

ReaderOutcome MsrReaderActions::unplug() {
    std::string error;
    readers::DeviceSource* reader = replayedReader("unplug", error);
    if (reader == nullptr)
        return ReaderOutcome::scriptError(error);
    if (reader->isUnplugged())
        return ReaderOutcome::noted("unplug: the reader is already unplugged");
    reader->unplug();
    return ReaderOutcome::done();
}

ReaderOutcome MsrReaderActions::plug() {
    std::string error;
    readers::DeviceSource* reader = replayedReader("plug", error);
    if (reader == nullptr)
        return ReaderOutcome::scriptError(error);
    if (!reader->isUnplugged())
        return ReaderOutcome::noted("plug: the reader is already plugged in");
    reader->plug();
    return ReaderOutcome::done();
}

std::string MsrReaderActions::absence(const std::string& name) const {
    // A real reader named like a simulated one takes its place, and a later
    // entry of the same name wins, as when the reader is opened.
    const readers::DeviceReaderEntry* entry = nullptr;
    if (m_devices)
        for (const readers::DeviceReaderEntry& candidate : m_devices->entries())
            if (sameName(candidate.name, name))
                entry = &candidate;
    if (entry != nullptr) {
        std::string error;
        const std::optional<readers::DeviceAddress> address =
            readers::DeviceAddress::parse(entry->device, error);
        // Fed by recordings only: there is no hardware to be missing.
        if (address && address->kind == readers::DeviceAddress::Kind::Replay)
            return {};
        for (const auto& kind : m_devices->kinds())
            if (address && kind->name() == entry->kind &&
                readers::locateDevice(*address, *kind))
                return {};
        return "reader " + entry->name + " (" + entry->kind + " reader on " + entry->device + ", " +
               entry->file + ":" + std::to_string(entry->line) +
               ") is absent: its device is not attached to this machine";
    }
    // A simulated reader is software: configured means present.
    if (m_simulated && m_simulated->catalog().find(name) != nullptr)
        return {};
    const std::string services = readers::servicesFilePath();
    return "reader " + name + " is absent: it is neither built in nor in the services file" +
           (services.empty() ? std::string() : " " + services);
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
                         readers::DeviceReaders* devices, std::function<std::string()> pendingWork)
    : m_control(control), m_pendingWork(std::move(pendingWork)) {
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

std::string ConsoleHost::traceFileText(bool keepCardData) const {
    if (!m_dialog)
        return {};
    return control::traceFileText(m_dialog->callTrace(), keepCardData ? control::CardData::Clear
                                                                      : control::CardData::Masked);
}

QString ConsoleHost::saveReport(const QString& path) {
    if (!m_dialog)
        mainDialog();
    return m_dialog->reportLog().save(path);
}

ReaderActions* ConsoleHost::reader() {
    return m_reader.get();
}

void ConsoleHost::traceNote(const std::string& text) {
    mainDialog();
    m_dialog->callTrace().addNote(text);
}

std::string ConsoleHost::pendingWork() const {
    return m_pendingWork ? m_pendingWork() : std::string();
}

void ConsoleHost::end() {
    if (m_dialog && !m_ended)
        m_dialog->exitCommand();
    m_dialog.reset();
}

} // namespace korvane::script
