#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# Runs a Windows program under the emulator and the same program built
# natively, and fails unless both print the same bytes.
#   same_output.sh WORK EMULATOR WINDOWS_PROGRAM NATIVE_COMPILER ARGUMENTS...
# The native program is built with NATIVE_COMPILER ARGUMENTS (include
# options and sources); WORK is where both outputs are kept.
set -eu
work=$1
emulator=$2
windows_program=$3
native_compiler=$4
shift 4
mkdir -p "$work"
"$native_compiler" -std=c++20 -O2 -o "$work/native" "$@"
"$work/native" >"$work/native.out"
# shellcheck disable=SC2086 # the emulator may come with arguments
$emulator "$windows_program" >"$work/windows.out"
if cmp -s "$work/native.out" "$work/windows.out"; then
    echo "same output: $(wc -l <"$work/native.out") lines"
    exit 0
fi
echo "the outputs differ on $(diff "$work/native.out" "$work/windows.out" | grep -c '^<') lines:"
diff "$work/native.out" "$work/windows.out" | head -20
exit 1
