#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# `cmake --install` of a build tree into a temporary DESTDIR under a chosen
# prefix: every file lands where it belongs and nowhere else, and the
# installed program plays a scripted game and reads its own manual page.
#   install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -eu
build=$1
source=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

prefix=/opt/karvosk-install-test
DESTDIR=$work/root cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
    { cat "$work/install.log"; echo "FAIL cmake --install"; exit 1; }
[ -e "$prefix" ] && fail "the install wrote outside DESTDIR: $prefix exists"
installed=$work/root$prefix

# Exactly these files, with these modes.
(cd "$installed" && find . -type f -exec stat -c '%A %n' {} + | sort) >"$work/files"
cat >"$work/files.expected" <<FILES
-rw-r--r-- ./share/applications/karvosk.desktop
-rw-r--r-- ./share/doc/karvosk/README.md
-rw-r--r-- ./share/man/man6/karvosk.6.gz
-rwxr-xr-x ./bin/karvosk
FILES
sort -o "$work/files.expected" "$work/files.expected"
cmp -s "$work/files.expected" "$work/files" ||
    { diff "$work/files.expected" "$work/files" || true; fail "installed files"; }

cmp -s "$source/README.md" "$installed/share/doc/karvosk/README.md" || fail "the README is not the source's"
gzip -dc "$installed/share/man/man6/karvosk.6.gz" | cmp -s - "$source/docs/karvosk.6" ||
    fail "the manual page is not the source's"

program=$installed/bin/karvosk
[ "$("$program" --version)" = "karvosk $version" ] || fail "--version of the installed program"
"$source/tests/core/run_transcript.sh" "$program" "$source/tests/core/transcripts/session.in" ||
    fail "a scripted game with the installed program"
MANWIDTH=80 man -l "$installed/share/man/man6/karvosk.6.gz" >"$work/page" 2>&1 &&
    grep -q "^NAME" "$work/page" || { cat "$work/page"; fail "man -l of the installed page"; }

desktop=$installed/share/applications/karvosk.desktop
for line in "Type=Application" "Exec=karvosk" "Terminal=true" "Categories=Game;"; do
    grep -qx "$line" "$desktop" || fail "the desktop entry lacks $line"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
fi

[ "$failures" -eq 0 ] || exit 1
echo "ok installed under DESTDIR$prefix and played"
