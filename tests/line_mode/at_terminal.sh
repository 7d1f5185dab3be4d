#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# Line mode reading a terminal, driven in a tmux pane: the fallback when the
# terminal cannot show the window (TERM=dumb, TERM not set) says so on
# standard error, --line-mode says nothing; Ctrl-C closes the game as
# closing the window does (the closing prompt comes), and a second Ctrl-C at
# the prompt ends it at once.
#   at_terminal.sh PROGRAM
set -eu
program=$1
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }
work=$(mktemp -d)
failures=0
cases=0
socket="karvosk-line-$$-$cases"

tmux_() {
    tmux -L "$socket" -f /dev/null "$@"
}
cleanup() {
    tmux_ kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# wait_for TEXT: true once the pane shows TEXT, within 5 s.
wait_for() {
    tries=0
    until tmux_ capture-pane -p 2>/dev/null | grep -qF -- "$1"; do
        tries=$((tries + 1))
        [ "$tries" -le 100 ] || return 1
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

# play NAME ENVIRONMENT ARGUMENTS: starts the game in a fresh pane. The
# shell around it catches Ctrl-C, so it lives on to note the exit code.
play() {
    rm -f "$work/rc" "$work/err"
    # A server of its own for each case: one just told to go may still be there.
    tmux_ kill-server 2>/dev/null || true
    cases=$((cases + 1))
    socket="karvosk-line-$$-$cases"
    tmux_ new-session -d -x 120 -y 30 \
        "trap : INT; env $2 '$program' $3 2>'$work/err'; echo \$? >'$work/rc'; sleep 30"
    wait_for "Obvious exits: none" || fail "$1: the game did not start"
}

# The fallback at a terminal that cannot show the window, then Ctrl-C twice.
play "TERM=dumb" "TERM=dumb" ""
[ "$(cat "$work/err")" = "karvosk: this terminal cannot show the window (TERM=dumb); playing line by line" ] ||
    fail "TERM=dumb: standard error holds: $(cat "$work/err")"
tmux_ send-keys health Enter
wait_for "You are full of energy." || fail "TERM=dumb: health was not answered"
tmux_ send-keys C-c
wait_for "Press Enter to quit..." || fail "TERM=dumb: Ctrl-C did not bring the closing prompt"
[ ! -s "$work/rc" ] || fail "TERM=dumb: the game ended before the prompt was answered"
tmux_ send-keys C-c
wait_for_end || fail "TERM=dumb: a second Ctrl-C at the prompt did not end the game"
[ "$(cat "$work/rc" 2>/dev/null)" = 0 ] || fail "TERM=dumb: exit code $(cat "$work/rc" 2>/dev/null)"

# No TERM at all: the notice says so; the prompt is answered with Enter.
play "TERM not set" "-u TERM" ""
[ "$(cat "$work/err")" = "karvosk: this terminal cannot show the window (TERM is not set); playing line by line" ] ||
    fail "TERM not set: standard error holds: $(cat "$work/err")"
tmux_ send-keys C-c
wait_for "Press Enter to quit..." || fail "TERM not set: Ctrl-C did not bring the closing prompt"
tmux_ send-keys Enter
wait_for_end || fail "TERM not set: Enter at the prompt did not end the game"

# Line mode asked for, at a terminal that could show the window: no notice.
play "--line-mode" "TERM=xterm-256color" "--line-mode"
tmux_ send-keys look Enter
wait_for ">look" || fail "--line-mode: look was not echoed"
tmux_ send-keys C-c
wait_for "Press Enter to quit..." || fail "--line-mode: Ctrl-C did not bring the closing prompt"
tmux_ send-keys Enter
wait_for_end || fail "--line-mode: Enter at the prompt did not end the game"
[ "$(cat "$work/rc" 2>/dev/null)" = 0 ] || fail "--line-mode: exit code $(cat "$work/rc" 2>/dev/null)"
[ ! -s "$work/err" ] || fail "--line-mode: standard error holds: $(cat "$work/err")"

[ "$failures" -eq 0 ] || exit 1
echo "line mode at a terminal: all cases passed"
