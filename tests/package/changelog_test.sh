#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# packaging/changelog.awk on news made for the case: an item is wrapped at
# 78 columns, as Debian's changelogs are (a line of exactly 78 stays whole,
# one word more goes on the next line, indented by four), and a section it
# cannot read fails the build; then on NEWS.md itself, no line over 78.
#   changelog_test.sh CHANGELOG.awk NEWS.md
set -eu
script=$1
news=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

changelog() { awk -v package=karvosk -v 'maintainer=M <m>' -f "$script" "$@"; }

# words N: N words of four letters, "w001 w002 ...": 5 columns each.
words() { awk -v n="$1" 'BEGIN { for (i = 1; i <= n; i++) printf "%sw%03d", (i > 1 ? " " : ""), i }'; }

# "  * " and 15 words are 4 + 74 = 78 columns; 14 words and a word of five
# letters would be 79.
# case: NAME, ITEM WORDS, A LAST WORD (- for none), the lines the item
# gives (its columns each)
while read -r name count last widths; do
    item=$(words "$count")
    [ "$last" = - ] || item="$item $last"
    printf '## 1.0 (2026-12-25)\n\n- %s\n' "$item" >"$work/news"
    if ! changelog "$work/news" >"$work/changelog" 2>"$work/error"; then
        cat "$work/error"
        fail "$name: changelog.awk fails"
        continue
    fi
    got=$(sed -n '/^  \* /,/^$/p' "$work/changelog" | sed '/^$/d' | awk '{ printf "%s%d", (NR > 1 ? " " : ""), length }')
    [ "$got" = "$widths" ] || { cat "$work/changelog"; fail "$name: lines of $got columns, not $widths"; }
done <<CASES
fits 15 - 78
one_column_over 14 abcde 73 9
one_word_more 16 - 78 8
three_lines 31 - 78 78 8
CASES

# News it cannot read: the build stops, saying where.
while IFS='|' read -r name text; do
    printf '%b' "$text" >"$work/news"
    if changelog "$work/news" >/dev/null 2>"$work/error"; then
        fail "$name: changelog.awk takes it"
    elif ! grep -q "news:[0-9]*: " "$work/error"; then
        fail "$name: the error names no line: $(cat "$work/error")"
    fi
done <<CASES
no_date|## 1.0\n\n- a change\n
no_change|## 1.0 (2026-12-25)\n\nSome prose.\n
empty_release|## 1.1 (2026-12-26)\n\n## 1.0 (2026-12-25)\n\n- a change\n
no_such_month|## 1.0 (2026-13-01)\n\n- a change\n
CASES

changelog "$news" >"$work/changelog" || fail "changelog.awk fails on $news"
awk 'length > 78 { printf "line %d: %d columns\n", NR, length; long = 1 } END { exit long }' "$work/changelog" ||
    fail "the changelog of $news has lines over 78 columns"

[ "$failures" -eq 0 ] || exit 1
echo "ok the changelog wrapped at 78 columns, and news it cannot read refused"
