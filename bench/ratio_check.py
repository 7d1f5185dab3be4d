#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
"""Runs the benchmarks and compares, for the console routine and the health
command, the cost with a half-full and a nearly full output box against the
cost with an empty one. Fails when a nearly full box costs more than BOUND
times an empty one.

    ratio_check.py BENCHMARK BOUND [google-benchmark options...]
"""

import json
import os
import subprocess
import sys
import tempfile


def main():
    program, bound = sys.argv[1], float(sys.argv[2])
    with open("/proc/cpuinfo") as cpuinfo:
        models = [line.split(":", 1)[1].strip() for line in cpuinfo if line.startswith("model name")]
    print(f"machine: {os.cpu_count()} processors, {models[0] if models else 'unknown'}")
    with tempfile.TemporaryDirectory() as work:
        results = os.path.join(work, "bench.json")
        # Repetitions run in a random order after a warm-up, so that no fill
        # profits from running first or last.
        subprocess.run([program, "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
                        "--benchmark_enable_random_interleaving=true", "--benchmark_min_warmup_time=0.2",
                        f"--benchmark_out={results}", "--benchmark_out_format=json", *sys.argv[3:]],
                       check=True)
        with open(results) as file:
            runs = json.load(file)["benchmarks"]
    median = {run["run_name"]: run["cpu_time"] for run in runs if run.get("aggregate_name") == "median"}
    worst = 0.0
    for name in ("output_line", "health_command"):
        empty = median.get(name + "/empty_box")
        if not empty:
            continue
        for fill in ("half_full_box", "nearly_full_box"):
            cost = median.get(name + "/" + fill)
            if cost:
                ratio = cost / empty
                if fill == "nearly_full_box":
                    worst = max(worst, ratio)
                print(f"{name}: {fill} / empty_box = {cost:.0f} ns / {empty:.0f} ns = {ratio:.2f}")
    if worst == 0.0:
        print("no full-box figures to compare")
        return 1
    if worst > bound:
        print(f"a nearly full box costs {worst:.2f} times an empty one (at most {bound:g} allowed)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
