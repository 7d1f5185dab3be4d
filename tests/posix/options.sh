#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# The program's options: each one, its short form, the end of the options,
# what is refused, and --help and --version failing when their text cannot
# be written.
#   options.sh PROGRAM
set -eu
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# check NAME EXPECTED-CODE STDOUT-PATTERN STDERR-PATTERN OUTPUT ARGUMENT...
# OUTPUT is where standard output goes: a file, /dev/full, or "closed".
# An empty pattern means the stream must be empty.
check() {
    name=$1 code=$2 out_pattern=$3 err_pattern=$4 output=$5
    shift 5
    set +e
    if [ "$output" = closed ]; then
        "$program" "$@" <"$work/in" >&- 2>"$work/err"
    else
        "$program" "$@" <"$work/in" >"$output" 2>"$work/err"
    fi
    rc=$?
    set -e
    [ "$rc" -eq "$code" ] || fail "$name: exit code $rc, expected $code"
    if [ "$output" = "$work/out" ]; then
        if [ -z "$out_pattern" ]; then
            [ ! -s "$work/out" ] || fail "$name: unexpected standard output: $(head -c 200 "$work/out")"
        else
            grep -qE -- "$out_pattern" "$work/out" || fail "$name: standard output lacks /$out_pattern/"
        fi
    fi
    if [ -z "$err_pattern" ]; then
        [ ! -s "$work/err" ] || fail "$name: unexpected standard error: $(head -c 200 "$work/err")"
    else
        grep -qE -- "$err_pattern" "$work/err" || fail "$name: standard error lacks /$err_pattern/: $(head -c 200 "$work/err")"
        [ "$(wc -l <"$work/err")" -le 2 ] || fail "$name: more than the message on standard error"
    fi
}

printf 'look\nquit\n\n' >"$work/in"
out=$work/out
check "--help" 0 '^  -h, --help ' '' "$out" --help
check "-h" 0 '^      --line-mode ' '' "$out" -h
check "--version" 0 '^karvosk [0-9]+\.[0-9]+\.[0-9]+$' '' "$out" --version
# The GNU form: the name and version alone on the first line, then the
# copyright, the licence and the warranty there is not.
cat >"$work/version.expected" <<'VERSION'
Copyright (C) 2026 The Karvosk developers
License MIT: the MIT License <https://spdx.org/licenses/MIT.html>
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
VERSION
head -1 "$work/out" | grep -qE '^karvosk [0-9]+\.[0-9]+\.[0-9]+$' && sed 1d "$work/out" | cmp -s "$work/version.expected" - ||
    fail "--version is not in the GNU form: $(cat "$work/out")"
check "-V" 0 '^karvosk [0-9]' '' "$out" -V
check "help after line mode" 0 '^Usage: karvosk' '' "$out" --line-mode -h
check "--line-mode plays" 0 'Obvious exits: none' '' "$out" --line-mode
check "-- ends the options" 0 'Obvious exits: none' '' "$out" --
check "-- then line mode" 0 'Obvious exits: none' '' "$out" --line-mode --
check "an option after --" 2 '' "^karvosk: unexpected argument '--help'$" "$out" -- --help
check "an unknown option" 2 '' "^karvosk: unknown option '-x'$" "$out" -x
check "an unknown long option" 2 '' "^karvosk: unknown option '--lines'$" "$out" --lines
check "an argument" 2 '' "^karvosk: unexpected argument 'tavern'$" "$out" tavern
check "--help to a full device" 1 '' '^karvosk: cannot write standard output: No space left on device$' /dev/full --help
check "--version to a full device" 1 '' '^karvosk: cannot write standard output: No space left on device$' /dev/full -V
check "--help to nowhere" 1 '' '^karvosk: cannot write standard output: Bad file descriptor$' closed -h
check "--version to nowhere" 1 '' '^karvosk: cannot write standard output: Bad file descriptor$' closed --version

[ "$failures" -eq 0 ] || exit 1
echo "options: all cases passed"
