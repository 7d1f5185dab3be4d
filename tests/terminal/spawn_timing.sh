#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# The terminal window waits for keys between idle turns; the spawner must
# still make each attempt within 50 ms of its five seconds. The game runs
# idle in a tmux pane with rand_clock loaded, which notes when each attempt
# draws its roll; consecutive attempts must lie 5.000 to 5.050 s apart.
#   spawn_timing.sh PROGRAM RAND_CLOCK_LIBRARY [ATTEMPTS]
set -eu

program=$1
library=$2
attempts=${3:-3}

command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }
# The sanitizers' runtime must come first in the process; a library loaded
# ahead of it is refused.
[ -z "${ASAN_OPTIONS:-}" ] || { echo "not under the sanitizers"; exit 77; }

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

tmux_ new-session -d -x 120 -y 30 "KARVOSK_RAND_LOG='$work/draws' LD_PRELOAD='$library' exec '$program'"
pid=$(tmux_ display -p '#{pane_pid}')
tries=0
until [ -f "$work/draws" ] && [ "$(wc -l < "$work/draws")" -ge "$attempts" ]; do
    tries=$((tries + 1))
    [ "$tries" -le $((attempts * 60 + 100)) ] || { echo "only $(wc -l < "$work/draws" 2>/dev/null || echo 0) attempts came"; exit 1; }
    sleep 0.1
done

awk 'NR > 1 {
        gap = $1 - previous
        printf "attempt %d came %.4f s after the one before\n", NR, gap
        if (gap < 5.0 || gap > 5.05) bad = 1
    }
    { previous = $1 }
    END { exit bad }' "$work/draws"
