#!/bin/sh
# Replays a transcript script through line mode and compares standard output
# with the expected text byte for byte.
#   run_transcript.sh PROGRAM SCRIPT.in   (expects SCRIPT.out beside it)
# The script's lines starting with "##" describe it and are not played.
set -eu
program=$1
script=$2
expected=${script%.in}.out
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
grep -a -v '^##' "$script" | "$program" > "$actual"
if ! cmp -s "$expected" "$actual"; then
    echo "transcript differs: $script"
    diff "$expected" "$actual" | cat -A | head -40
    exit 1
fi
