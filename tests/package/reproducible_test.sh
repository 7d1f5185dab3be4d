#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# The packages built once more from the same commit, in a clone at another
# path, later, with another umask and time zone, and compared byte for byte
# with the first build's: the .deb and the zip from scripts/package, and
# the web page where one is given; then the source tarball of the commit,
# made twice to the same bytes, and the same packages built from it with
# the network off. The second build makes only what the packages hold (the
# game, no tests). On a difference diffoscope says where.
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
# SOURCE_DATE_EPOCH is not set. The commit built again is that one's tree
# (with the changes not yet committed) in a commit of the same time, so the
# source tarball of it carries that time too. It is made with a name of its
# own, so a machine with no git identity (CI's) can make it.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct HEAD)}
tree=$(git -C "$source" stash create)
[ -n "$tree" ] || tree=HEAD
commit=$(echo "the tree built again" |
    GIT_AUTHOR_NAME="Karvosk tests" GIT_AUTHOR_EMAIL="" GIT_AUTHOR_DATE="$epoch +0000" \
        GIT_COMMITTER_NAME="Karvosk tests" GIT_COMMITTER_EMAIL="" GIT_COMMITTER_DATE="$epoch +0000" \
        git -C "$source" commit-tree "$tree^{tree}" -p HEAD)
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

# compare_all FOLDER: the first build's packages and page against those
# of the build in FOLDER.
compare_all() {
    found=0
    for package in "$first"/karvosk_*.deb "$first"/karvosk-*.zip; do
        [ -f "$package" ] || continue
        compare "$(basename "$package")" "$package" "$1/build-package/$(basename "$package")"
        found=$((found + 1))
    done
    [ "$found" -eq 2 ] || fail "$first holds $found packages, not the .deb and the zip"
    if [ -n "$page" ]; then
        compare index.html "$page" "$1/build-web/site/index.html"
    fi
}
compare_all "$again"

# The source release of the same commit: made twice, the same bytes; the
# files git tracks and nothing else; and unpacked, built with the network
# off (where unshare can, as root) and no SOURCE_DATE_EPOCH, the same
# packages again.
"$source/scripts/source-release" "$commit" "$work/release" >/dev/null
"$source/scripts/source-release" "$commit" "$work/release-again" >/dev/null
tarball=$(basename "$work"/release/karvosk-*.tar.gz)
compare "$tarball, made twice" "$work/release/$tarball" "$work/release-again/$tarball"
git -C "$source" ls-tree -r --name-only "$commit" | sed "s|^|${tarball%.tar.gz}/|" >"$work/tracked"
tar -tzf "$work/release/$tarball" | grep -v '/$' >"$work/archived" || true
cmp -s "$work/tracked" "$work/archived" ||
    { diff "$work/tracked" "$work/archived" || true; fail "$tarball does not hold the tracked files in their order"; }
# Each entry owned by root, 0644 or 0755 as git has it, with the commit's time.
stamp=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
TZ=UTC tar --numeric-owner --full-time -tvzf "$work/release/$tarball" |
    awk -v stamp="$stamp" '$1 !~ /^(-rw-r--r--|-rwxr-xr-x|drwxr-xr-x)$/ || $2 != "0/0" || $4 " " $5 != stamp' \
        >"$work/odd_entries"
[ ! -s "$work/odd_entries" ] ||
    { head "$work/odd_entries"; fail "$tarball has entries not owned by root, 0644 or 0755, at $stamp"; }
(cd "$work/release" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS of the source release"
offline=""
if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
    offline="unshare -n"
else
    echo "note: not root, so the tarball's build has the network"
fi
unpacked=$work/built/from-tarball
mkdir -p "$unpacked"
tar -xzf "$work/release/$tarball" -C "$unpacked"
unpacked=$unpacked/${tarball%.tar.gz}
if ! (
    cd "$unpacked"
    umask 0027
    unset SOURCE_DATE_EPOCH
    export TZ=America/St_Johns
    $offline scripts/package build-package >/dev/null
    if [ -n "$page" ]; then
        $offline cmake --preset web -DBUILD_TESTING=OFF >/dev/null
        $offline cmake --build --preset web --target karvosk_web >/dev/null
    fi
) >"$log" 2>&1; then
    cat "$log"
    echo "FAIL the build from $tarball"
    exit 1
fi
compare_all "$unpacked"

[ "$failures" -eq 0 ] || exit 1
echo "ok the second build, at $again, and the build from $tarball${offline:+ with the network off} gave the same bytes"
