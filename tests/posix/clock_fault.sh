#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# One failed reading of the game's clock must cost the spawner nothing: the
# game runs 16 s idle with rand_clock loaded, which fails the game's Nth
# clock_gettime(CLOCK_MONOTONIC) and makes every roll 0 (so no goblin comes
# and nothing but the attempts is noted), and the attempts at 5, 10 and 15 s
# must all come. The spawner counts from the first good reading, and no
# failed reading leaves a wait without its deadline. A failed reading of
# the start-up (line mode's 2nd call, the terminal's 1st) is reported on
# standard error, in the words of the report.
#   clock_fault.sh --list                                  the ways
#   clock_fault.sh PROGRAM RAND_CLOCK_LIBRARY WAY          every row of WAY at once
#   clock_fault.sh PROGRAM RAND_CLOCK_LIBRARY WAY.N        one: the Nth call fails
# WAY: line_mode or terminal.
# Line mode reads a pipe that stays open and silent; the terminal window is
# played in a tmux pane (skipped without tmux).
set -eu

# Each way, the calls of its start-up and of its first waits and idle
# turns. Before this was fixed, line mode brought no attempt for its 2nd
# call (the start-up reading: the wait then had no deadline) nor for its 4th
# (a reading inside the wait), the terminal none for its 1st and its 5th.
rows="1 2 3 4 5 6"
if [ "${1:-}" = --list ]; then
    echo line_mode
    echo terminal
    exit 0
fi

# A way alone runs each of its rows at once, side by side, and fails if one
# of them does.
if [ $# -eq 3 ] && [ "${3#*.}" = "$3" ]; then
    results=$(mktemp -d)
    for row in $rows; do
        sh "$0" "$1" "$2" "$3.$row" > "$results/$row" 2>&1 &
        echo $! > "$results/$row.pid"
    done
    status=0
    for row in $rows; do
        wait "$(cat "$results/$row.pid")" || status=$((status == 0 ? $? : status))
        cat "$results/$row"
    done
    rm -rf "$results"
    exit "$status"
fi

program=$1
library=$2
case=$3
way=${case%.*}
failing=${case#*.}
idle=16
report="Failed to retrieve a value from the high resolution timer.  It may not be supported."

# The sanitizers' runtime must come first in the process; a library loaded
# ahead of it is refused.
[ -z "${ASAN_OPTIONS:-}" ] || { echo "not under the sanitizers"; exit 77; }

work=$(mktemp -d)
pid=
cleanup() {
    if [ "$way" = terminal ]; then
        end_game "$pid"
        tmux_ kill-server 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
notes=$work/notes

# Until the game has started (rand_clock notes its srand).
wait_for_start() {
    tries=0
    until [ -f "$notes" ] && grep -q '^start' "$notes"; do
        tries=$((tries + 1))
        [ "$tries" -le 200 ] || { echo "the game did not start"; exit 1; }
        sleep 0.05
    done
}

case $way in
line_mode)
    fifo=$work/input
    mkfifo "$fifo"
    KARVOSK_RAND_LOG=$notes KARVOSK_FAIL_CLOCK=$failing KARVOSK_RAND_RESULT=0 LD_PRELOAD=$library \
        "$program" < "$fifo" > "$work/out" 2> "$work/errors" &
    pid=$!
    exec 3> "$fifo"
    wait_for_start
    sleep $((idle + 1))
    printf 'quit\n\n' >&3
    exec 3>&-
    wait "$pid" || { echo "line mode ended with code $?"; exit 1; }
    pid=
    ;;
terminal)
    command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }
    # shellcheck disable=SC2034 # tmux_session.sh reads it
    socket=$work/tmux
    . "$(dirname "$0")/../terminal/tmux_session.sh"
    LC_ALL=C.UTF-8
    export LC_ALL
    tmux_ new-session -d -x 120 -y 30 "KARVOSK_RAND_LOG='$notes' KARVOSK_FAIL_CLOCK=$failing \
KARVOSK_RAND_RESULT=0 LD_PRELOAD='$library' exec '$program' 2>'$work/errors'"
    pid=$(tmux_ display -p '#{pane_pid}')
    wait_for_start
    sleep $((idle + 1))
    end_game "$pid"
    pid=
    ;;
*)
    echo "no such case: $case"
    exit 2
    ;;
esac

failures=0
grep -q "^clock-failed $failing " "$notes" || {
    echo "FAILED: the game made fewer than $failing readings of its clock"
    failures=1
}
attempts=$(awk -v idle="$idle" '
    $1 == "start" { start = $2 }
    $1 == "attempt" && $2 - start <= idle { n++; printf "attempt %d at %.3f s\n", n, $2 - start > "/dev/stderr" }
    END { print n + 0 }' "$notes")
echo "$case: the game's reading $failing of its clock failed; $attempts attempts in $idle s idle (3 due)"
[ "$attempts" -eq 3 ] || failures=1
reports=$(grep -cF "$report" "$work/errors" || true)
echo "reported: $reports"
if [ "$reports" -gt 1 ]; then
    echo "FAILED: reported $reports times"
    failures=1
fi
if { [ "$case" = line_mode.2 ] || [ "$case" = terminal.1 ]; } && [ "$reports" -ne 1 ]; then
    echo "FAILED: the start-up reading's failure was not reported"
    failures=1
fi
exit "$failures"
