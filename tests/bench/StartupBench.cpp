// Start-up and memory of the whole program against a minimal Qt dialog program
// (korvane-bench-minimal-dialog), both started as child processes offscreen,
// in a folder holding the sample Names.xml:
//   StartupToFirstPaint/{ours,baseline} from fork to the end of the first
//                                       paint of the first window (manual time);
//                                       counter child_cpu: the program's CPU
//                                       time to then, less hit by a loaded machine
//   PeakMemory/{ours,baseline}          peak RSS (counter peak_rss) of a run
//                                       to the first paint and half a second
//                                       idle after it; the time is the run's
// The programs are not changed: korvane-bench-launch preloads a probe that
// reports the first paint and then ends the process.
#include "BenchSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <benchmark/benchmark.h>

#include <string>

namespace {

struct ChildRun {
    std::string error; // empty when the run counts
    double firstPaintSeconds = 0;
    double wallSeconds = 0;
    double peakRssBytes = 0;
    double cpuSeconds = 0;
};

const QString& runFolder() {
    static const QString path = [] {
        const QString folder = korvane::bench::workFolder() + QStringLiteral("/run");
        QDir().mkpath(folder);
        QFile::copy(QStringLiteral(KORVANE_BENCH_NAMES_XML), folder + QStringLiteral("/Names.xml"));
        return folder;
    }();
    return path;
}

ChildRun launch(const char* program, int lingerMs) {
    ChildRun run;
    QProcess launcher;
    launcher.setProgram(QStringLiteral(KORVANE_BENCH_LAUNCHER));
    launcher.setArguments({QStringLiteral(KORVANE_BENCH_PROBE), QString::number(lingerMs),
                           runFolder(), QString::fromLocal8Bit(program)});
    launcher.start();
    if (!launcher.waitForFinished(120000)) {
        launcher.kill();
        launcher.waitForFinished();
        run.error = "the launcher did not finish";
        return run;
    }
    const QStringList fields =
        QString::fromLatin1(launcher.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    const QByteArray errors = launcher.readAllStandardError();
    if (fields.size() != 6 || launcher.exitCode() != 0) {
        run.error = std::string(program) + " did not run: " + errors.left(2000).toStdString();
        return run;
    }
    const qint64 start = fields[0].toLongLong();
    const qint64 paint = fields[1].toLongLong();
    const qint64 end = fields[2].toLongLong();
    const int status = fields[4].toInt();
    if (paint == 0 || status != 0) {
        run.error = std::string(program) + " ended before its first paint (status " +
                    std::to_string(status) + "): " + errors.left(2000).toStdString();
        return run;
    }
    run.firstPaintSeconds = static_cast<double>(paint - start) / 1e9;
    run.wallSeconds = static_cast<double>(end - start) / 1e9;
    run.peakRssBytes = fields[3].toDouble() * 1024.0;
    run.cpuSeconds = fields[5].toDouble() / 1e9;
    return run;
}

void startupToFirstPaint(benchmark::State& state, const char* program) {
    double cpu = 0;
    for (auto _ : state) {
        const ChildRun run = launch(program, 0);
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            break;
        }
        state.SetIterationTime(run.firstPaintSeconds);
        cpu += run.cpuSeconds;
    }
    state.counters["child_cpu"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void peakMemory(benchmark::State& state, const char* program) {
    double peak = 0;
    for (auto _ : state) {
        const ChildRun run = launch(program, 500);
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            break;
        }
        state.SetIterationTime(run.wallSeconds);
        peak += run.peakRssBytes;
    }
    state.counters["peak_rss"] = benchmark::Counter(peak, benchmark::Counter::kAvgIterations,
                                                    benchmark::Counter::OneK::kIs1024);
}

BENCHMARK_CAPTURE(startupToFirstPaint, ours, KORVANE_BENCH_TESTKORVANE)
    ->Name("StartupToFirstPaint/ours")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(startupToFirstPaint, baseline, KORVANE_BENCH_MINIMAL_DIALOG)
    ->Name("StartupToFirstPaint/baseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(peakMemory, ours, KORVANE_BENCH_TESTKORVANE)
    ->Name("PeakMemory/ours")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(peakMemory, baseline, KORVANE_BENCH_MINIMAL_DIALOG)
    ->Name("PeakMemory/baseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
