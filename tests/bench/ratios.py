#!/usr/bin/env python3
"""Prints the ratio of each <case>/ours to its <case>/openssl or <case>/baseline peer.

Reads korvane-bench JSON output (--benchmark_format=json or --benchmark_out=FILE) from the
files given, or standard input. With repetitions the median CPU time is used, otherwise
the CPU time of the single run. A ratio above 1 means our code is slower.

    ./build/bin/korvane-bench --benchmark_repetitions=9 --benchmark_format=json \
        | tests/bench/ratios.py
"""
import json
import sys


def cpu_times(report):
    times, medians = {}, {}
    for b in report.get("benchmarks", []):
        name = b.get("run_name", b["name"])
        if b.get("aggregate_name") == "median":
            medians[name] = b["cpu_time"]
        elif b.get("run_type", "iteration") == "iteration":
            times.setdefault(name, []).append(b["cpu_time"])
    result = {n: sorted(t)[len(t) // 2] for n, t in times.items()}
    result.update(medians)
    return result


def main():
    sources = [open(p) for p in sys.argv[1:]] or [sys.stdin]
    for source in sources:
        times = cpu_times(json.load(source))
        for name in sorted(times):
            case, _, side = name.rpartition("/")
            if side != "ours":
                continue
            for peer in ("openssl", "baseline"):
                other = times.get(f"{case}/{peer}")
                if other:
                    print(f"{case}: ours/{peer} = {times[name] / other:.2f} "
                          f"({times[name]:.0f} vs {other:.0f} ns CPU)")


if __name__ == "__main__":
    main()
