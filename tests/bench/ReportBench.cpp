// The report at the size of a day-long session:
//   ReportPeakMemory/{ours,baseline} counter memory_bytes: the peak RSS of
//                                    korvane-bench-report-window holding a
//                                    report of 1,000,000 lines in its view
//                                    (ours) against the report's own size in
//                                    bytes (baseline, which only formats them)
//   ReportSave/{ours,baseline}       Save Report of that report, whole or
//                                    nothing (ours), against writing the same
//                                    bytes with one write call (baseline)
#include "BenchSupport.h"
#include "ReportLines.h"

#include <QFile>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

using korvane::console::ReportLog;

constexpr size_t kLines = 1000000;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void reportPeakMemoryOurs(benchmark::State& state) {
    double peak = 0;
    for (auto _ : state) {
        const korvane::bench::ChildRun run = korvane::bench::launchChild(
            KORVANE_BENCH_REPORT_WINDOW, 200, {QString::number(kLines)});
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            break;
        }
        state.SetIterationTime(run.wallSeconds);
        peak += run.peakRssBytes;
    }
    state.counters["memory_bytes"] = benchmark::Counter(peak, benchmark::Counter::kAvgIterations,
                                                        benchmark::Counter::OneK::kIs1024);
}

void reportPeakMemoryBaseline(benchmark::State& state) {
    double bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ReportLog log;
        korvane::bench::fillReport(log, kLines);
        bytes += static_cast<double>(log.text().size());
        state.SetIterationTime(secondsSince(start));
    }
    state.counters["memory_bytes"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations,
                                                        benchmark::Counter::OneK::kIs1024);
}

BENCHMARK(reportPeakMemoryOurs)
    ->Name("ReportPeakMemory/ours")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(reportPeakMemoryBaseline)
    ->Name("ReportPeakMemory/baseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

const ReportLog& millionLineReport() {
    static const ReportLog* log = [] {
        auto* made = new ReportLog;
        korvane::bench::fillReport(*made, kLines);
        return made;
    }();
    return *log;
}

QString savePath(const char* name) {
    return korvane::bench::workFolder() + QLatin1Char('/') + QLatin1String(name);
}

// Wall time (manual): most of a save is the kernel's, not this process's CPU.
void reportSaveOurs(benchmark::State& state) {
    const ReportLog& log = millionLineReport();
    const QString path = savePath("saved.txt");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QString error = log.save(path);
        state.SetIterationTime(secondsSince(start));
        if (!error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(log.text().size()));
}

void reportSaveBaseline(benchmark::State& state) {
    const std::string& bytes = millionLineReport().text();
    const QByteArray path = QFile::encodeName(savePath("written.txt"));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const ssize_t written = fd < 0 ? -1 : ::write(fd, bytes.data(), bytes.size());
        if (fd >= 0)
            ::close(fd);
        state.SetIterationTime(secondsSince(start));
        if (written != static_cast<ssize_t>(bytes.size())) {
            state.SkipWithError("the bytes were not written in one call");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

BENCHMARK(reportSaveOurs)->Name("ReportSave/ours")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(reportSaveBaseline)
    ->Name("ReportSave/baseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
