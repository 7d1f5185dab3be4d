# shellcheck shell=sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# What a script of cases shares, sourced at its top: each case is a function
# case_NAME; "SCRIPT --list" names them, one a line (CMake makes each a
# test), and "SCRIPT PROGRAM CASE" runs one, or exits 2 for a case the
# script does not have.
list_cases() {
    sed -n 's/^case_\([a-z0-9_]*\)() {$/\1/p' "$0"
}
if [ "${1:-}" = --list ]; then
    list_cases
    exit 0
fi
list_cases | grep -qx -- "${2:-}" || { echo "unknown case: ${2:-}"; exit 2; }
