#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# The packages built once more from the same commit, in a clone at another
# path, later, with another umask and time zone, and compared byte for byte
# with the first build's: the .deb and the zip from scripts/package, and
# the web page where one is given. The second build makes only what the
# packages hold (the game, no tests). On a difference diffoscope says where.
#   reproducible_test.sh PACKAGE_FOLDER [INDEX.HTML]
# With changes not yet committed the second build is of them too (as
# `git stash create` records them); files git does not track are left out.
set -eu
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 PACKAGE_FOLDER [INDEX.HTML]" >&2; exit 2; }
first=$(cd "$1" && pwd)
page=""
if [ $# -eq 2 ]; then
    page=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
fi
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

# Both builds take their times from the last commit, as CMake does when
# SOURCE_DATE_EPOCH is not set.
commit=$(git -C "$source" stash create)
[ -n "$commit" ] || commit=$(git -C "$source" rev-parse HEAD)
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct HEAD)}
[ -z "$(git -C "$source" ls-files --others --exclude-standard)" ] ||
    echo "note: files git does not track are not in the second build"

again=$work/built/again/karvosk
git clone -q --no-checkout "$source" "$again"
git -C "$again" checkout -q --detach "$commit"

log=$work/build.log
if ! (
    cd "$again"
    umask 0027
    export SOURCE_DATE_EPOCH="$epoch" TZ=Pacific/Kiritimati
    scripts/package build-package >/dev/null
    if [ -n "$page" ]; then
        cmake --preset web -DBUILD_TESTING=OFF >/dev/null
        cmake --build --preset web --target karvosk_web >/dev/null
    fi
) >"$log" 2>&1; then
    cat "$log"
    echo "FAIL the second build"
    exit 1
fi

# compare NAME FIRST SECOND
compare() {
    if [ ! -f "$2" ] || [ ! -f "$3" ]; then
        fail "$1: missing from a build ($2, $3)"
    elif cmp -s "$2" "$3"; then
        echo "same $1 ($(wc -c <"$2") bytes)"
    else
        fail "$1 differs between the two builds"
        if command -v diffoscope >/dev/null 2>&1; then
            diffoscope --no-progress --text - "$2" "$3" || true
        else
            echo "(no diffoscope to show where: apt-get install diffoscope-minimal)"
        fi
    fi
}

found=0
for package in "$first"/karvosk_*.deb "$first"/karvosk-*.zip; do
    [ -f "$package" ] || continue
    compare "$(basename "$package")" "$package" "$again/build-package/$(basename "$package")"
    found=$((found + 1))
done
[ "$found" -eq 2 ] || fail "$first holds $found packages, not the .deb and the zip"
if [ -n "$page" ]; then
    compare index.html "$page" "$again/build-web/site/index.html"
fi

[ "$failures" -eq 0 ] || exit 1
echo "ok the second build, at $again, gave the same bytes"
