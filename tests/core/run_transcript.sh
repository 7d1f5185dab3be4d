#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# Replays a transcript script through line mode and compares standard output
# with the expected text byte for byte.
#   run_transcript.sh PROGRAM SCRIPT.in           expects SCRIPT.out beside it
#   run_transcript.sh --bless PROGRAM SCRIPT.in   writes SCRIPT.out from PROGRAM,
#                                                 for review before it is kept
# A script opens with lines starting with "##" that say what it covers; they
# are not played. Everything after them is played byte for byte, a last
# line without its line end as it stands. A script too big to keep is made
# by NAME.py instead of kept as NAME.in: whatever it prints is the script.
set -eu
bless=false
if [ "${1:-}" = --bless ]; then
    bless=true
    shift
fi
program=$1
script=$2
expected=${script%.*}.out

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "${script##*.}" = py ]; then
    python3 "$script" >"$work/script"
    script_text=$work/script
else
    script_text=$script
fi

if ! head -n 1 "$script_text" | grep -aq '^## '; then
    echo "$script: its first line must be a \"## \" line saying what it covers"
    exit 1
fi
described=$(awk '/^##/ { n++; next } { exit } END { print n + 0 }' "$script_text")

actual=$work/actual
tail -n +"$((described + 1))" "$script_text" | "$program" >"$actual"
if [ "$bless" = true ]; then
    cp "$actual" "$expected"
    echo "wrote $expected"
    exit 0
fi
if ! cmp -s "$expected" "$actual"; then
    echo "transcript differs: $script"
    diff "$expected" "$actual" | cat -A | head -40
    exit 1
fi
