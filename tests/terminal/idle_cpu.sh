#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# Measures what the terminal window costs while nobody types: the game runs
# in a tmux pane, and its processor time and its wake-ups (each one an idle
# turn after a wait for a key) are read from /proc over a quiet stretch.
#   idle_cpu.sh PROGRAM [SECONDS [LIMIT_PERCENT [LIMIT_WAKEUPS]]]
# Prints the figures; fails when the share of one core or the wake-ups a
# second are above their limits.
set -eu

program=$1
seconds=${2:-10}
limit=${3:-2}
wakeup_limit=${4:-}

command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }

work=$(mktemp -d)
# shellcheck disable=SC2034 # tmux_session.sh reads it
socket=$work/tmux
. "$(dirname "$0")/tmux_session.sh"
pid=
cleanup() {
    end_game "$pid"
    tmux_ kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

LC_ALL=C.UTF-8
export LC_ALL

tmux_ new-session -d -x 120 -y 30 "exec '$program'"
tries=0
until tmux_ capture-pane -p | grep -qF "Obvious exits: none"; do
    tries=$((tries + 1))
    [ "$tries" -le 200 ] || { echo "the game did not start"; exit 1; }
    sleep 0.05
done
pid=$(tmux_ display -p '#{pane_pid}')

# Nanoseconds on the processor, and the times the game gave it up to wait.
cpu_ns() {
    cut -d' ' -f1 "/proc/$pid/schedstat"
}
waits() {
    awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$pid/status"
}
now_ns() {
    date +%s%N
}

cpu_before=$(cpu_ns)
waits_before=$(waits)
start=$(now_ns)
sleep "$seconds"
cpu_after=$(cpu_ns)
waits_after=$(waits)
end=$(now_ns)

awk -v cpu=$((cpu_after - cpu_before)) -v wall=$((end - start)) -v waits=$((waits_after - waits_before)) \
    -v limit="$limit" -v wakeup_limit="$wakeup_limit" 'BEGIN {
        share = 100 * cpu / wall
        rate = waits / (wall / 1e9)
        every = rate > 0 ? 1000 / rate : 0
        printf "idle CPU: %.3f%% of one core over %.1f s; %.2f wake-ups a second (one every %.1f ms)\n",
            share, wall / 1e9, rate, every
        if (share > limit) {
            printf "above the limit of %s%%\n", limit
            exit 1
        }
        if (wakeup_limit != "" && rate > wakeup_limit) {
            printf "above the limit of %s wake-ups a second\n", wakeup_limit
            exit 1
        }
    }'
