#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# Runs one libFuzzer target for a bounded time from its seeds and from what
# earlier runs found, and fails when it finds a crash, a leak, a hang or a
# broken check; the input that did it is kept beside the log.
#   run_target.sh PROGRAM SECONDS SEEDS WORK
# WORK holds the inputs found so far (corpus/), the log and any artifact.
set -eu
program=$1
seconds=$2
seeds=$3
work=$4
name=$(basename "$program")
mkdir -p "$work/corpus" "$work/artifacts"
log=$work/$name.log
# A long line must fit: the input box holds 16383 characters. Inputs that
# take long (thousands of line feeds, each written on its own) are chosen
# for mutation less often the longer they take, so that a run's time goes
# to many inputs rather than to a few slow ones.
if "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=20000 \
    -entropic_scale_per_exec_time=1 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$name: $runs inputs in ${seconds}s, nothing found"
else
    echo "$name: FAILED (log: $log, inputs in $work/artifacts)"
    grep -n -A40 -E 'ERROR|fuzz check failed|runtime error|deadly signal|timeout|leak' "$log" | head -80
    exit 1
fi
