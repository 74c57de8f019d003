// Console benchmarks: the report and the main dialog under a long session.
//   ReportAppend/{ours,baseline}   one report line appended to a report of
//                                  1,000,000 lines (ours) and of 1,000 lines
//                                  (baseline): the log with its view shown,
//                                  repainted every few lines as in use
//   DataEventBurst/{ours,baseline} 10,000 swipes of the simulated reader SimMSR
//                                  through the real main dialog (shown
//                                  offscreen), each DataEvent with its page
//                                  refresh and report lines; ours times the
//                                  last thousand events, baseline the first
//                                  thousand of an identical burst
//   DataEventBurstCalls/{ours,baseline} the last thousand events of the same
//                                  burst with the Calls window open and filling
//                                  (its trace full, dropping) and with it closed
// A long session must cost per line and per event what a fresh one does.
#include "BenchSupport.h"

#include "ControlFactory.h"
#include "MainDialog.h"
#include "Prompter.h"
#include "ReportLines.h"
#include "ReportLog.h"
#include "ReportView.h"
#include "SimulatedReaders.h"
#include "SimulatedSource.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using korvane::console::MainDialog;
using korvane::console::ReportLog;
using korvane::console::ReportView;

// The view repaints when the console returns to its event loop, about once
// per event's worth of lines.
constexpr int kLinesPerPaint = 32;

class ReportSession {
public:
    explicit ReportSession(int lines) {
        m_view.resize(640, 400);
        m_view.follow(m_log);
        fill(lines);
    }

    void refill(int lines) {
        m_log.clear();
        fill(lines);
    }

    void append(size_t k) { korvane::bench::appendDataEventLine(m_log, k); }

private:
    // Hidden while filling, as untimed setup: a shown view scrolls its
    // pixels for every line.
    void fill(int lines) {
        m_view.hide();
        for (int i = 0; i < lines; ++i)
            append(static_cast<size_t>(i));
        m_view.show();
        QCoreApplication::processEvents();
    }

    ReportLog m_log;
    ReportView m_view;
};

void reportAppend(benchmark::State& state, int lines) {
    ReportSession session(lines);
    // The report is brought back to its size after it grew by a tenth.
    const int refillAfter = std::max(100, lines / 10);
    int appended = 0;
    size_t k = 0;
    for (auto _ : state) {
        session.append(k++);
        if (++appended % kLinesPerPaint == 0)
            QCoreApplication::processEvents();
        if (appended == refillAfter) {
            state.PauseTiming();
            session.refill(lines);
            appended = 0;
            state.ResumeTiming();
        }
    }
    state.counters["report_lines"] = lines;
}

BENCHMARK_CAPTURE(reportAppend, ours, 1000000)->Name("ReportAppend/ours");
BENCHMARK_CAPTURE(reportAppend, baseline, 1000)->Name("ReportAppend/baseline");

// Nothing may block: a dialog or message box during the burst is a failure.
class BurstAnswerer : public korvane::ui::Answerer {
public:
    BurstAnswerer() { korvane::ui::Prompter::setAnswerer(this); }
    ~BurstAnswerer() override { korvane::ui::Prompter::setAnswerer(nullptr); }
    BurstAnswerer(const BurstAnswerer&) = delete;
    BurstAnswerer& operator=(const BurstAnswerer&) = delete;

    bool acknowledgeMessage(const QString&, const QString& text) override {
        shown << text;
        return true;
    }
    bool answerDialog(QDialog& dialog) override {
        shown << QString::fromLatin1(dialog.metaObject()->className());
        return false;
    }
    std::optional<QString> answerSaveFile(const korvane::ui::SaveFileRequest&,
                                          bool& answered) override {
        shown << QStringLiteral("save file");
        answered = false;
        return std::nullopt;
    }
    void unanswered(const QString&, const QString&) override {}

    QStringList shown;
};

constexpr int kBurstEvents = 10000;
constexpr int kSliceEvents = 1000;
constexpr qint64 kEventTimeoutMs = 20000;

class BurstSession {
public:
    BurstSession()
        : m_made(korvane::opos::createMsrControl()), m_control(std::move(m_made.control)),
          m_dialog(m_control.get(), nullptr, korvane::bench::simMsrDeviceList()) {
        QObject::connect(&m_dialog, &MainDialog::pageRefreshFinished, [this](bool forEvent) {
            if (forEvent)
                ++m_handled;
        });
    }

    // Open, claim and enable SimMSR; an error text, or empty.
    std::string start() {
        m_dialog.show();
        QCoreApplication::processEvents();
        if (m_dialog.deviceList()->count() < 1)
            return "the device list is empty";
        m_dialog.deviceList()->setCurrentIndex(0);
        m_dialog.openCommand();
        m_dialog.claimCommand();
        if (!m_dialog.openedFlag() || !m_dialog.claimedFlag())
            return "SimMSR could not be opened and claimed:\n" + m_dialog.reportText();
        m_dialog.SetDeviceEnabled(true);
        m_dialog.SetDataEventEnabled(true);
        m_reader = m_made.simulated ? m_made.simulated->current() : nullptr;
        if (m_reader == nullptr)
            return "no simulated reader behind the control";
        // Cards with an ISO track: with the default TracksToRead a JIS-II-only
        // card is a failed read, an ErrorEvent.
        const auto& deck = m_reader->deck();
        for (size_t c = 0; c < deck.size(); ++c) {
            if (!deck[c].tracks[0].empty() || !deck[c].tracks[1].empty() ||
                !deck[c].tracks[2].empty())
                m_cards.push_back(static_cast<int>(c));
        }
        if (m_cards.empty())
            return "the reader's deck has no card with ISO tracks";
        return {};
    }

    // The Calls window, open from the start: every call and event goes into
    // its trace and it lists them as it does for a tester.
    std::string openCalls() {
        m_dialog.callsCommand();
        if (!m_dialog.callTrace().recording())
            return "the Calls window does not record";
        return {};
    }

    // Entries the trace dropped: the window was filled past its bound.
    double tracedAndDropped() {
        return static_cast<double>(m_dialog.callTrace().nextSequence());
    }

    // One swipe, then the console's event loop until its DataEvent is handled.
    std::string swipe(int i) {
        const int card = m_cards[static_cast<size_t>(i) % m_cards.size()];
        const korvane::readers::SwipeOutcome outcome = m_reader->swipe(card);
        if (outcome != korvane::readers::SwipeOutcome::Queued)
            return std::string("swipe refused: ") + korvane::readers::swipeOutcomeText(outcome);
        QElapsedTimer waited;
        waited.start();
        while (m_handled <= i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            100);
            if (waited.elapsed() > kEventTimeoutMs)
                return "DataEvent " + std::to_string(i) + " was not handled";
        }
        return {};
    }

    // After the burst: every event reported once, nothing asked.
    std::string finish(const BurstAnswerer& answerer) {
        const std::string& text = m_dialog.reportText();
        const std::string marker = "DataEvent is received.";
        int received = 0;
        for (size_t at = text.find(marker); at != std::string::npos;
             at = text.find(marker, at + marker.size()))
            ++received;
        m_reportLines = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
        m_dialog.closeCommand();
        if (received != kBurstEvents)
            return "the report shows " + std::to_string(received) + " DataEvents";
        if (!answerer.shown.isEmpty())
            return "the console asked: " + answerer.shown.join(QStringLiteral("; ")).toStdString();
        return {};
    }

    double reportLines() const { return m_reportLines; }

private:
    korvane::opos::MsrControl m_made;
    std::unique_ptr<korvane::control::ControlObject> m_control;
    MainDialog m_dialog;
    korvane::readers::SimulatedSource* m_reader = nullptr;
    std::vector<int> m_cards;
    int m_handled = 0;
    double m_reportLines = 0;
};

// Times events [first, first + kSliceEvents) of a fresh burst; the rest runs
// with the clock paused.
void dataEventBurst(benchmark::State& state, int first, bool callsWindow = false) {
    korvane::bench::workFolder();
    double reportLines = 0;
    double traced = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BurstAnswerer answerer;
        auto session = std::make_unique<BurstSession>();
        std::string error = session->start();
        if (error.empty() && callsWindow)
            error = session->openCalls();
        for (int i = 0; error.empty() && i < kBurstEvents; ++i) {
            if (i == first)
                state.ResumeTiming();
            error = session->swipe(i);
            if (i == first + kSliceEvents - 1 && error.empty())
                state.PauseTiming();
        }
        if (error.empty())
            error = session->finish(answerer);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        reportLines = session->reportLines();
        traced = session->tracedAndDropped();
        session.reset();
        state.ResumeTiming();
    }
    state.counters["events_per_second"] =
        benchmark::Counter(kSliceEvents, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["report_lines_at_end"] = reportLines;
    if (callsWindow)
        state.counters["calls_traced"] = traced;
}

// Times stay in ns, the unit ratios.py prints.
BENCHMARK_CAPTURE(dataEventBurst, ours, kBurstEvents - kSliceEvents)->Name("DataEventBurst/ours");
BENCHMARK_CAPTURE(dataEventBurst, baseline, 0)->Name("DataEventBurst/baseline");
BENCHMARK_CAPTURE(dataEventBurst, calls_open, kBurstEvents - kSliceEvents, true)
    ->Name("DataEventBurstCalls/ours");
BENCHMARK_CAPTURE(dataEventBurst, calls_closed, kBurstEvents - kSliceEvents, false)
    ->Name("DataEventBurstCalls/baseline");

} // namespace
