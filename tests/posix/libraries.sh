#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# The libraries the program needs before it runs: the C library and its
# maths alone. Line mode, which scripts start a game at a time, pays for
# every library loaded at start-up, so the window's (curses, the C++
# library and what that needs) is in a library of its own, loaded only
# where the window is shown; that library holds what line mode does not use.
#   libraries.sh PROGRAM WINDOW_LIBRARY
set -eu
program=$1
window=$2
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'; }

for library in $(needed "$program"); do
    case $library in
    libc.so.* | libm.so.*) ;;
    *) fail "the program needs $library at start-up" ;;
    esac
done
for library in libncursesw.so.6 libstdc++.so.6; do
    needed "$window" | grep -qx "$library" || fail "the window's library does not name $library"
done
# What the window's library takes from the program, the program has.
# shellcheck disable=SC2016 # the awk program's own dollars
nm -D --defined-only "$program" | awk '{ print $NF }' | sort -u >"${TMPDIR:-/tmp}/libraries.$$.defined"
missing=$(nm -D --undefined-only "$window" | awk '{ print $NF }' | grep -v '@' | sort -u |
    comm -23 - "${TMPDIR:-/tmp}/libraries.$$.defined" | grep -v '^_ITM_\|^__gmon_start__$\|^__cxa_finalize$' || true)
rm -f "${TMPDIR:-/tmp}/libraries.$$.defined"
[ -z "$missing" ] || fail "the window's library needs what the program does not give: $missing"

[ "$failures" -eq 0 ] || exit 1
echo "ok: the program needs $(needed "$program" | tr '\n' ' ')"
