#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# The terminal window sleeps until the spawner's next attempt is due; each
# attempt must still come within 5 ms of its multiple of five seconds from
# the start, however many came before it. The game runs idle in a tmux pane
# with rand_clock loaded, which notes when the game seeds its random numbers
# (as it starts) and when each attempt draws its roll.
#   spawn_timing.sh PROGRAM RAND_CLOCK_LIBRARY [ATTEMPTS [LIMIT_MS]]
# Prints how late each attempt came; fails when one is further off than
# LIMIT_MS (5 by default).
set -eu

program=$1
library=$2
attempts=${3:-12}
limit_ms=${4:-5}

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
until [ -f "$work/draws" ] && [ "$(grep -c '^attempt' "$work/draws")" -ge "$attempts" ]; do
    tries=$((tries + 1))
    [ "$tries" -le $((attempts * 50 + 100)) ] || {
        echo "only $(grep -c '^attempt' "$work/draws" 2>/dev/null || echo 0) attempts came"
        exit 1
    }
    sleep 0.1
done

awk -v attempts="$attempts" -v limit="$limit_ms" '
    $1 == "start" { start = $2 }
    $1 == "attempt" && n < attempts {
        n++
        late = 1000 * ($2 - start - 5 * n)
        printf "attempt %d came %.3f ms after %d s\n", n, late, 5 * n
        if (late > worst) worst = late
        if (late < -limit || late > limit) bad = 1
    }
    END {
        printf "the latest came %.3f ms after its time (the limit: %s ms)\n", worst, limit
        exit bad
    }' "$work/draws"
