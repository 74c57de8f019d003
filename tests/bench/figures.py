#!/usr/bin/env python3
"""Prints, for every <case>/ours and its <case>/baseline or <case>/openssl peer, the
ratio of their times and of each counter both report; the figures are medians over
repetitions. Unlike ratios.py it also pairs cases with name suffixes such as
/manual_time, whose time is the manual time (the start-up and memory cases measure
child processes, which the CPU time of korvane-bench does not include).

    ./build/bin/korvane-bench --benchmark_filter='StartupToFirstPaint|PeakMemory' \
        --benchmark_repetitions=9 --benchmark_format=json | tests/bench/figures.py
"""
import json
import statistics
import sys

IGNORED = {"name", "run_name", "run_type", "family_index", "per_family_instance_index",
           "repetitions", "repetition_index", "threads", "iterations", "real_time",
           "cpu_time", "time_unit", "aggregate_name", "aggregate_unit", "error_occurred",
           "error_message"}


def split(run_name):
    """("StartupToFirstPaint", "ours", "/manual_time") from its run name."""
    parts = run_name.split("/")
    for i, part in enumerate(parts):
        if part in ("ours", "baseline", "openssl"):
            return "/".join(parts[:i]), part, "/".join(parts[i + 1:])
    return None


def collect(report):
    runs = {}
    for b in report.get("benchmarks", []):
        if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
            continue
        key = split(b.get("run_name", b["name"]))
        if key is None:
            continue
        manual = "manual_time" in key[2]
        entry = runs.setdefault(key, {"manual": manual, "unit": b.get("time_unit", "ns"),
                                      "time": [], "counters": {}})
        entry["time"].append(b["real_time"] if manual else b["cpu_time"])
        for name, value in b.items():
            if name not in IGNORED and isinstance(value, (int, float)):
                entry["counters"].setdefault(name, []).append(value)
    return runs


def main():
    sources = [open(p) for p in sys.argv[1:]] or [sys.stdin]
    for source in sources:
        runs = collect(json.load(source))
        for (case, side, suffix), ours in sorted(runs.items()):
            if side != "ours":
                continue
            for peer_side in ("baseline", "openssl"):
                peer = runs.get((case, peer_side, suffix))
                if peer is None:
                    continue
                kind = "real (manual)" if ours["manual"] else "CPU"
                a, b = statistics.median(ours["time"]), statistics.median(peer["time"])
                print(f"{case}: time ours/{peer_side} = {a / b:.2f} "
                      f"({a:.4g} vs {b:.4g} {ours['unit']} {kind}, "
                      f"{len(ours['time'])} vs {len(peer['time'])} runs)")
                for name in sorted(ours["counters"]):
                    if name in peer["counters"]:
                        x = statistics.median(ours["counters"][name])
                        y = statistics.median(peer["counters"][name])
                        ratio = f"{x / y:.2f}" if y else "n/a"
                        print(f"{case}: {name} ours/{peer_side} = {ratio} ({x:.6g} vs {y:.6g})")


if __name__ == "__main__":
    main()
