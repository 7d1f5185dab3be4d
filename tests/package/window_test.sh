#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# An installed program at a terminal shows the window: it loads the window's
# library from where the install put it, beside its own folder, rather than
# falling back to line mode. The terminal is a pseudo-terminal of script's
# (util-linux); "quit" closes the window, and Enter answers the closing
# prompt, each typed once the game shows it is waiting for it.
#   window_test.sh PROGRAM
set -eu
program=$1
work=$(mktemp -d)
game=
trap '[ -z "$game" ] || kill "$game" 2>/dev/null; rm -rf "$work"' EXIT
mkfifo "$work/keys"
TERM=xterm timeout 30 script -qfec "'$program'" /dev/null <"$work/keys" >"$work/session" 2>&1 &
game=$!
exec 3>"$work/keys"

# Waits up to 20 s for the session to show the text $1.
shows() {
    tries=0
    until grep -qF "$1" "$work/session"; do
        tries=$((tries + 1))
        [ "$tries" -le 200 ] && kill -0 "$game" 2>/dev/null || return 1
        sleep 0.1
    done
}

status=0
if shows "Obvious exits: none"; then
    printf 'quit\r' >&3
    if shows "Press Enter to quit..."; then
        printf '\r' >&3
    fi
fi
exec 3>&-
wait "$game" || status=$?
game=
if [ "$status" -ne 0 ] || grep -q "playing line by line" "$work/session"; then
    cat "$work/session"
    echo "FAIL: at a terminal, $program exits with $status or plays line by line"
    exit 1
fi
