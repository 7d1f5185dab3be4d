#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# An installed program at a terminal shows the window: it loads the window's
# library from where the install put it, beside its own folder, rather than
# falling back to line mode. The terminal is a pseudo-terminal of script's
# (util-linux); "quit" closes the window, and Enter answers the closing prompt.
#   window_test.sh PROGRAM
set -eu
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
(printf 'quit\r'; sleep 0.5; printf '\r') |
    TERM=xterm timeout 10 script -qec "'$program'" /dev/null >"$work/session" 2>&1 || status=$?
if [ "$status" -ne 0 ] || grep -q "playing line by line" "$work/session"; then
    cat "$work/session"
    echo "FAIL: at a terminal, $program exits with $status or plays line by line"
    exit 1
fi
