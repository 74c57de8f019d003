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

#include <benchmark/benchmark.h>

namespace {

using korvane::bench::ChildRun;
using korvane::bench::launchChild;

void startupToFirstPaint(benchmark::State& state, const char* program) {
    double cpu = 0;
    for (auto _ : state) {
        const ChildRun run = launchChild(program, 0);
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
        const ChildRun run = launchChild(program, 500);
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
