#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# Runs a program built for another system under its emulator (the Windows
# program under Wine, the WebAssembly one under node) and the same program
# built natively, and fails unless both print the same bytes.
#   same_output.sh WORK EMULATOR PROGRAM NATIVE_COMPILER ARGUMENTS...
# The native program is built with NATIVE_COMPILER ARGUMENTS (include
# options and sources); WORK is where both outputs are kept.
set -eu
work=$1
emulator=$2
program=$3
native_compiler=$4
shift 4
mkdir -p "$work"
"$native_compiler" -std=c++20 -O2 -o "$work/native" "$@"
"$work/native" >"$work/native.out"
# shellcheck disable=SC2086 # the emulator may come with arguments
$emulator "$program" >"$work/emulated.out"
if cmp -s "$work/native.out" "$work/emulated.out"; then
    echo "same output: $(wc -l <"$work/native.out") lines"
    exit 0
fi
echo "the outputs differ on $(diff "$work/native.out" "$work/emulated.out" | grep -c '^<') lines:"
diff "$work/native.out" "$work/emulated.out" | head -20
exit 1
