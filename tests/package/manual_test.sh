#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# The manual page: groff finds nothing to warn about, man renders it with
# every section a player looks for, and every option the program's --help
# prints is in the page with the same one-line description; --help fits in
# 80 columns.
#   manual_test.sh PROGRAM PAGE
set -eu
program=$1
page=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

groff -man -ww -z "$page" >"$work/groff" 2>&1 || fail "groff exits with $?"
[ -s "$work/groff" ] && { cat "$work/groff"; fail "groff -ww warns"; }

if MANWIDTH=80 man -l "$page" >"$work/man" 2>"$work/man.err" && [ ! -s "$work/man.err" ]; then
    for section in NAME SYNOPSIS DESCRIPTION COMMANDS KEYS OPTIONS "EXIT STATUS" ENVIRONMENT EXAMPLES AUTHORS COPYRIGHT "SEE ALSO"; do
        grep -qx "$section" "$work/man" || fail "man -l shows no $section section"
    done
else
    cat "$work/man.err"
    fail "man -l"
fi

# The page as plain text on lines long enough that nothing wraps or is
# hyphenated, with every run of blanks made one space: a tag and its text
# read "-h, --help print a short help and exit" whether the tag stands on
# its own line or not.
groff -man -Tascii -P-cbu -rLL=400n "$page" 2>/dev/null | tr -s ' \t\n' '   ' >"$work/page"

# --help lists each option as "  OPTIONS  DESCRIPTION".
"$program" --help >"$work/help" || fail "--help exits with $?"
grep -E '^ +-' "$work/help" >"$work/options" || fail "--help lists no options"
awk 'length > 80 { printf "line %d: %d columns\n", NR, length; long = 1 } END { exit long }' "$work/help" ||
    fail "--help has lines over 80 columns"
while IFS= read -r line; do
    entry=$(printf '%s\n' "$line" | sed -E 's/^ +//; s/  +/ /')
    grep -qF -- " $entry " "$work/page" || fail "the page lacks the option line: $entry"
done <"$work/options"

# And the other way round: the page's OPTIONS section lists no option that
# --help does not (a tag stands at the section's indent, its text after it
# on the same line or the next).
sed -E 's/^ +//; s/  +.*//' "$work/options" | sort >"$work/help_tags"
groff -man -Tascii -P-cbu -rLL=400n "$page" 2>/dev/null | sed -n '/^OPTIONS$/,/^[A-Z]/p' |
    grep -E '^       -' | sed -E 's/^ +//; s/  +.*//' | sort >"$work/page_tags"
cmp -s "$work/help_tags" "$work/page_tags" ||
    { diff "$work/help_tags" "$work/page_tags" || true; fail "the page's options are not the ones --help lists"; }

[ "$failures" -eq 0 ] || exit 1
echo "ok the manual page renders and documents $(wc -l <"$work/options") options as --help does"
