// Real reader benchmarks: what a real reader adds to a swipe, and what one
// costs while nobody swipes.
//   SwipeToDataEvent/{ours,baseline}  ours: a keyboard-wedge reader (replay
//                                  only, US layout) has been typed the first
//                                  card of the simulated deck but for its
//                                  Enter; the time from feeding the Enter
//                                  press and its SYN to the DataEvent at the
//                                  sink, through the event loop as the console
//                                  receives it. baseline: the same card swiped
//                                  on the simulated reader SimMSR, from the
//                                  swipe call to the DataEvent
//   SwipeToDataEventHid/{ours,baseline}  the same for a plain HID reader
//                                  report (one report is one swipe)
//   IdleReaderCpu/{ours,baseline}  the process CPU time of 10 s of event loop
//                                  with a serial reader enabled and waiting
//                                  (ours) and with no reader open (baseline);
//                                  reported as manual time and as cpu_ms
//   ServicesFileLayout/{ours,baseline}  start-up with a services file of 2,000
//                                  keyboard-wedge readers: the file read, each
//                                  entry checked and the control object made,
//                                  as the console starts. ours: every reader
//                                  has layout="de"; baseline: no layout
//   ServicesFileLayout10k/{ours,baseline}  the same with 10,000 readers: what a
//                                  layout adds stays one compile, whatever the count
// Manual time: only the span named counts, not the setup around it.
#include "BenchSupport.h"

#include "COPOSMSR1.h"
#include "ControlFactory.h"
#include "DeviceReaders.h"
#include "DeviceSource.h"
#include "OposCodes.h"
#include "PseudoTerminal.h"
#include "ReaderCatalog.h"
#include "SimulatedReaders.h"
#include "SimulatedSource.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <linux/input-event-codes.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace korvane::opos_codes;
using korvane::control::Args;
using korvane::control::DispId;
using korvane::readers::DeviceReaderEntry;
using korvane::readers::RawInput;
using korvane::readers::ReaderCatalog;
using Clock = std::chrono::steady_clock;

constexpr auto kEventTimeout = std::chrono::seconds(5);

// Notes when the first DataEvent since arm() arrives.
class DataEventClock : public korvane::control::EventSink {
public:
    void onEvent(DispId id, Args&) override {
        if (id == korvane::control::dispid::DataEvent && !m_at)
            m_at = Clock::now();
        else if (id == korvane::control::dispid::ErrorEvent)
            m_error = true;
    }
    void arm() {
        m_at.reset();
        m_error = false;
    }
    // Runs the event loop until the DataEvent has come; its time, or nullopt
    // when an error event or nothing came.
    std::optional<Clock::time_point> wait() {
        const Clock::time_point limit = Clock::now() + kEventTimeout;
        while (!m_at && !m_error && Clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        return m_error ? std::nullopt : m_at;
    }

private:
    std::optional<Clock::time_point> m_at;
    bool m_error = false;
};

struct Session {
    explicit Session(ReaderCatalog catalog)
        : made(korvane::opos::createMsrControl(std::move(catalog), korvane::opos::deviceKinds())),
          control(std::move(made.control)), msr(control.get()) {
        control->setEventSink(&sink);
    }
    // Open, Claim, DeviceEnabled and DataEventEnabled; an error text or "".
    std::string ready(const std::string& name) {
        if (msr.Open(name) != OPOS_SUCCESS)
            return "Open " + name + " failed";
        if (msr.Claim(1000) != OPOS_SUCCESS)
            return "Claim " + name + " failed";
        msr.SetDeviceEnabled(true);
        if (msr.GetResultCode() != OPOS_SUCCESS)
            return "DeviceEnabled of " + name + " failed: " +
                   (made.devices->current() ? made.devices->current()->deviceProblem() : "");
        msr.SetDataEventEnabled(true);
        return "";
    }

    DataEventClock sink;
    korvane::opos::MsrControl made;
    std::unique_ptr<korvane::control::ControlObject> control;
    korvane::control::COPOSMSR1 msr;
};

ReaderCatalog catalogWith(std::vector<DeviceReaderEntry> devices) {
    korvane::bench::workFolder(); // claim locks of this run only
    ReaderCatalog catalog;
    catalog.readers = korvane::readers::builtinReaders();
    catalog.devices = std::move(devices);
    return catalog;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// ---- Swipe to data event ----

// The recording of a US reader typing the first card of the simulated deck,
// cut before the Enter that ends the swipe: what comes before, the Enter
// press and its SYN, and the release after. All at one instant, so that the
// decoder sees no pause however slowly the benchmark feeds them.
struct SplitSwipe {
    std::vector<RawInput> before, last, after;
};

std::optional<SplitSwipe> splitRecording(const korvane::readers::DeviceSource& reader,
                                         std::string& error) {
    std::ifstream in(KORVANE_BENCH_WEDGE_RECORDING);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto recording = reader.kind().recordingFormat().parse(text, error);
    if (!recording)
        return std::nullopt;
    std::vector<RawInput>& inputs = recording->inputs;
    size_t enter = inputs.size();
    for (size_t i = 0; i < inputs.size(); ++i) {
        inputs[i].timeUs = 0;
        if (inputs[i].type == EV_KEY && inputs[i].code == KEY_ENTER && inputs[i].value == 1)
            enter = i;
    }
    if (enter + 1 >= inputs.size() || inputs[enter + 1].type != EV_SYN) {
        error = "no Enter press followed by its SYN in the recording";
        return std::nullopt;
    }
    const auto at = [&](size_t i) { return inputs.begin() + static_cast<std::ptrdiff_t>(i); };
    return SplitSwipe{
        {inputs.begin(), at(enter)}, {at(enter), at(enter + 2)}, {at(enter + 2), inputs.end()}};
}

// The timed spans, each a function of its own so that a profile
// (valgrind --tool=callgrind --toggle-collect=...) can tell them apart.
[[gnu::noinline]] std::optional<Clock::time_point> endSwipe(korvane::readers::DeviceSource& reader,
                                                            const std::vector<RawInput>& last,
                                                            DataEventClock& sink) {
    for (const RawInput& input : last)
        reader.feed(input);
    return sink.wait();
}

[[gnu::noinline]] std::optional<Clock::time_point>
simulatedSwipe(korvane::readers::SimulatedSource& reader, DataEventClock& sink) {
    if (reader.swipe(0) != korvane::readers::SwipeOutcome::Queued)
        return std::nullopt;
    return sink.wait();
}

void swipeToDataEventOurs(benchmark::State& state) {
    Session s(catalogWith({{"Wedge", "wedge", "", "replay", {{"layout", "us"}}, "bench", 1, ""}}));
    if (const std::string error = s.ready("Wedge"); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    korvane::readers::DeviceSource& reader = *s.made.devices->current();
    std::string error;
    const std::optional<SplitSwipe> swipe = splitRecording(reader, error);
    if (!swipe) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        for (const RawInput& input : swipe->before)
            reader.feed(input);
        s.sink.arm();
        const Clock::time_point start = Clock::now();
        const std::optional<Clock::time_point> event = endSwipe(reader, swipe->last, s.sink);
        if (!event) {
            state.SkipWithError("the swipe gave no DataEvent");
            return;
        }
        state.SetIterationTime(seconds(*event - start));
        for (const RawInput& input : swipe->after)
            reader.feed(input);
        s.msr.SetDataEventEnabled(true);
    }
    if (s.msr.GetTrack2Data().empty())
        state.SkipWithError("the DataEvent carried no track 2");
}

void swipeToDataEventBaseline(benchmark::State& state) {
    Session s(catalogWith({}));
    if (const std::string error = s.ready("SimMSR"); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    korvane::readers::SimulatedSource& reader = *s.made.simulated->current();
    for (auto _ : state) {
        s.sink.arm();
        const Clock::time_point start = Clock::now();
        const std::optional<Clock::time_point> event = simulatedSwipe(reader, s.sink);
        if (!event) {
            state.SkipWithError("the swipe gave no DataEvent");
            return;
        }
        state.SetIterationTime(seconds(*event - start));
        s.msr.SetDataEventEnabled(true);
    }
}

BENCHMARK(swipeToDataEventOurs)->Name("SwipeToDataEvent/ours")->UseManualTime();
BENCHMARK(swipeToDataEventBaseline)->Name("SwipeToDataEvent/baseline")->UseManualTime();

// A HID reader's swipe is one report: the time from feeding the first report
// of a recorded plain reader (tracks 1 to 3) to its DataEvent.
void swipeToDataEventHidOurs(benchmark::State& state) {
    Session s(
        catalogWith({{"Hid", "hid", "", "replay", {{"format", "plain-337"}}, "bench", 1, ""}}));
    if (const std::string error = s.ready("Hid"); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    korvane::readers::DeviceSource& reader = *s.made.devices->current();
    std::ifstream in(KORVANE_BENCH_HID_RECORDING);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    const auto recording = reader.kind().recordingFormat().parse(text, error);
    if (!recording || recording->inputs.empty()) {
        state.SkipWithError(("no report to feed: " + error).c_str());
        return;
    }
    const std::vector<RawInput> report{recording->inputs.front()};
    for (auto _ : state) {
        s.sink.arm();
        const Clock::time_point start = Clock::now();
        const std::optional<Clock::time_point> event = endSwipe(reader, report, s.sink);
        if (!event) {
            state.SkipWithError("the report gave no DataEvent");
            return;
        }
        state.SetIterationTime(seconds(*event - start));
        s.msr.SetDataEventEnabled(true);
    }
    if (s.msr.GetTrack2Data().empty())
        state.SkipWithError("the DataEvent carried no track 2");
}

BENCHMARK(swipeToDataEventHidOurs)->Name("SwipeToDataEventHid/ours")->UseManualTime();
BENCHMARK(swipeToDataEventBaseline)->Name("SwipeToDataEventHid/baseline")->UseManualTime();

// ---- Idle ----

constexpr int kIdleMs = 10000;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A keyboard wedge cannot be opened here (no /dev/input for us), so a serial
// reader on a pseudo-terminal stands for a real device waiting for a card:
// the port open and read through the event loop, nothing arriving.
void idleReaderCpu(benchmark::State& state, bool withReader) {
    korvane::test::PseudoTerminal pty;
    if (pty.slave().empty()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    Session s(catalogWith(
        {{"Serial", "serial", "", pty.slave(), {{"framing", "stx-etx"}}, "bench", 1, ""}}));
    if (withReader) {
        if (const std::string error = s.ready("Serial"); !error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        // One card first, so that the reader is known to be reading.
        s.sink.arm();
        if (!pty.send("\x02;4111111111111111=30121011234?\r\x03") || !s.sink.wait()) {
            state.SkipWithError("the serial reader gave no DataEvent");
            return;
        }
        s.msr.SetDataEventEnabled(true);
    }
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(kIdleMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        const double before = processCpuSeconds();
        loop.exec();
        const double used = processCpuSeconds() - before;
        state.SetIterationTime(used);
        state.counters["cpu_ms"] = used * 1000;
    }
    if (withReader && !s.made.devices->current()->isHeld())
        state.SkipWithError("the serial reader let go of its port while waiting");
}

BENCHMARK_CAPTURE(idleReaderCpu, ours, true)
    ->Name("IdleReaderCpu/ours")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(idleReaderCpu, baseline, false)
    ->Name("IdleReaderCpu/baseline")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- A services file of many wedge readers ----

// A services file of count wedge readers fed by recordings, each with the
// attribute text given; its path in the work folder.
std::string manyWedgeReaders(size_t count, const std::string& attributes) {
    const std::string path = (korvane::bench::workFolder() + "/wedge-" + QString::number(count) +
                              (attributes.empty() ? "" : "-layout") + ".xml")
                                 .toStdString();
    std::ofstream out(path);
    out << "<Services>\n";
    for (size_t i = 0; i < count; ++i)
        out << "  <Reader name=\"Wedge" << i << "\" kind=\"wedge\" device=\"replay\"" << attributes
            << "/>\n";
    out << "</Services>\n";
    return out ? path : std::string();
}

void servicesFileLayout(benchmark::State& state, size_t count, const char* attributes) {
    const std::string path = manyWedgeReaders(count, attributes);
    if (path.empty()) {
        state.SkipWithError("cannot write the services file");
        return;
    }
    for (auto _ : state) {
        // Each start has its own kinds, so no layout is compiled before it.
        korvane::readers::DeviceKinds kinds = korvane::opos::deviceKinds();
        ReaderCatalog catalog = catalogWith({});
        korvane::readers::applyServicesFile(
            catalog, path, true, [&kinds](const DeviceReaderEntry& entry) {
                return korvane::readers::checkDeviceEntry(entry, kinds);
            });
        if (!catalog.messages.empty() || catalog.devices.size() != count) {
            state.SkipWithError(catalog.messages.empty() ? "readers missing"
                                                         : catalog.messages.front().c_str());
            return;
        }
        korvane::opos::MsrControl made =
            korvane::opos::createMsrControl(std::move(catalog), std::move(kinds));
        benchmark::DoNotOptimize(made.control.get());
    }
}

BENCHMARK_CAPTURE(servicesFileLayout, ours, 2000, " layout=\"de\"")
    ->Name("ServicesFileLayout/ours");
BENCHMARK_CAPTURE(servicesFileLayout, baseline, 2000, "")->Name("ServicesFileLayout/baseline");
BENCHMARK_CAPTURE(servicesFileLayout, ours10k, 10000, " layout=\"de\"")
    ->Name("ServicesFileLayout10k/ours");
BENCHMARK_CAPTURE(servicesFileLayout, baseline10k, 10000, "")
    ->Name("ServicesFileLayout10k/baseline");

} // namespace
