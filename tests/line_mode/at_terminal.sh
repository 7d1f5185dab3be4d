#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# Line mode reading a terminal, driven in a tmux pane: the fallback when the
# terminal cannot show the window (TERM=dumb, TERM not set, too few
# descriptors, no window's library) says why on standard error, --line-mode says nothing;
# Ctrl-C closes the game as closing the window does (the closing prompt comes, within 0.5 s however
# long the game meant to wait), and a second Ctrl-C at the prompt ends it
# at once.
#   at_terminal.sh PROGRAM CASE    runs one case, each a function case_CASE below
#   at_terminal.sh --list          names the cases, one a line
set -eu

. "$(dirname "$0")/../cases.sh"
program=$1
case_name=$2
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }
work=$(mktemp -d)
failures=0

# A tmux server of the case's own, its socket in the scratch folder so that
# it goes with it (tmux leaves its socket behind when its server is killed).
tmux_() {
    tmux -S "$work/tmux" -f /dev/null "$@"
}
cleanup() {
    tmux_ kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# wait_for TEXT [MILLISECONDS]: true once the pane shows TEXT, within that
# long (5000 by default), looked at every 50 ms.
wait_for() {
    until_ns=$(($(date +%s%N) + ${2:-5000} * 1000000))
    until tmux_ capture-pane -p 2>/dev/null | grep -qF -- "$1"; do
        [ "$(date +%s%N)" -lt "$until_ns" ] || return 1
        sleep 0.05
    done
}

# wait_for_end: true once the game has ended (its exit code is written).
wait_for_end() {
    tries=0
    until [ -s "$work/rc" ]; do
        tries=$((tries + 1))
        [ "$tries" -le 40 ] || return 1
        sleep 0.05
    done
}

# play ENVIRONMENT ARGUMENTS: starts the game in the pane. The shell around
# it catches Ctrl-C, so it lives on to note the exit code.
play() {
    tmux_ new-session -d -x 120 -y 30 \
        "trap : INT; env $1 '$program' $2 2>'$work/err'; echo \$? >'$work/rc'; sleep 30"
    wait_for "Obvious exits: none" || fail "the game did not start"
}

# The fallback at a terminal that cannot show the window, then Ctrl-C twice.
case_term_dumb() {
    play "TERM=dumb" ""
    [ "$(cat "$work/err")" = "karvosk: this terminal cannot show the window (TERM=dumb); playing line by line" ] ||
        fail "standard error holds: $(cat "$work/err")"
    tmux_ send-keys health Enter
    wait_for "You are full of energy." || fail "health was not answered"
    # The game is waiting for input or for the spawner's attempt, up to 5 s
    # away: Ctrl-C ends that wait at once.
    tmux_ send-keys C-c
    wait_for "Press Enter to quit..." 500 || fail "Ctrl-C did not bring the closing prompt within 0.5 s"
    [ ! -s "$work/rc" ] || fail "the game ended before the prompt was answered"
    tmux_ send-keys C-c
    wait_for_end || fail "a second Ctrl-C at the prompt did not end the game"
    [ "$(cat "$work/rc" 2>/dev/null)" = 0 ] || fail "exit code $(cat "$work/rc" 2>/dev/null)"
}

# No TERM at all: the notice says so; the prompt is answered with Enter.
case_term_unset() {
    play "-u TERM" ""
    [ "$(cat "$work/err")" = "karvosk: this terminal cannot show the window (TERM is not set); playing line by line" ] ||
        fail "standard error holds: $(cat "$work/err")"
    tmux_ send-keys C-c
    wait_for "Press Enter to quit..." || fail "Ctrl-C did not bring the closing prompt"
    tmux_ send-keys Enter
    wait_for_end || fail "Enter at the prompt did not end the game"
}

# A program whose window's library is neither where it is installed nor
# beside it (a copy of the program alone): the notice says so, and the game
# plays line by line.
case_no_window_library() {
    mkdir "$work/alone"
    cp "$program" "$work/alone/karvosk"
    program=$work/alone/karvosk
    play "TERM=xterm-256color" ""
    [ "$(cat "$work/err")" = "karvosk: cannot load the window (karvosk-window.so is not installed beside the program); playing line by line" ] ||
        fail "standard error holds: $(cat "$work/err")"
    tmux_ send-keys health Enter
    wait_for "You are full of energy." || fail "health was not answered"
    tmux_ send-keys C-c
    wait_for "Press Enter to quit..." || fail "Ctrl-C did not bring the closing prompt"
    tmux_ send-keys Enter
    wait_for_end || fail "Enter at the prompt did not end the game"
}

# Too few descriptors for the window (four: the standard streams and one
# more): the notice names the limit, not TERM.
case_few_descriptors() {
    play "TERM=xterm-256color prlimit --nofile=4" ""
    [ "$(cat "$work/err")" = "karvosk: too many open files to show the window (the limit on open descriptors, ulimit -n); playing line by line" ] ||
        fail "standard error holds: $(cat "$work/err")"
    tmux_ send-keys C-c
    wait_for "Press Enter to quit..." || fail "Ctrl-C did not bring the closing prompt"
    tmux_ send-keys Enter
    wait_for_end || fail "Enter at the prompt did not end the game"
}

# Line mode asked for, at a terminal that could show the window: no notice.
case_line_mode_option() {
    play "TERM=xterm-256color" "--line-mode"
    tmux_ send-keys look Enter
    wait_for ">look" || fail "look was not echoed"
    tmux_ send-keys C-c
    wait_for "Press Enter to quit..." || fail "Ctrl-C did not bring the closing prompt"
    tmux_ send-keys Enter
    wait_for_end || fail "Enter at the prompt did not end the game"
    [ "$(cat "$work/rc" 2>/dev/null)" = 0 ] || fail "exit code $(cat "$work/rc" 2>/dev/null)"
    [ ! -s "$work/err" ] || fail "standard error holds: $(cat "$work/err")"
}

"case_$case_name"
[ "$failures" -eq 0 ] || exit 1
echo "line mode at a terminal: $case_name passed"
