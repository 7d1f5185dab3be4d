#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# `cmake --install` of a build tree into a temporary DESTDIR under a chosen
# prefix: every file lands where it belongs and nowhere else, the licence
# and the news go with the program, and the installed program plays a
# scripted game and reads its own manual page.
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
-rw-r--r-- ./share/doc/karvosk/changelog.gz
-rw-r--r-- ./share/doc/karvosk/copyright
-rw-r--r-- ./share/icons/hicolor/scalable/apps/karvosk.svg
-rw-r--r-- ./share/man/man6/karvosk.6.gz
-rw-r--r-- ./share/metainfo/example.c_seed_6efdcf45.karvosk.metainfo.xml
-rwxr-xr-x ./bin/karvosk
-rw-r--r-- ./lib/karvosk/karvosk-window.so
FILES
sort -o "$work/files.expected" "$work/files.expected"
cmp -s "$work/files.expected" "$work/files" ||
    { diff "$work/files.expected" "$work/files" || true; fail "installed files"; }

cmp -s "$source/README.md" "$installed/share/doc/karvosk/README.md" || fail "the README is not the source's"
gzip -dc "$installed/share/man/man6/karvosk.6.gz" | cmp -s - "$source/docs/karvosk.6" ||
    fail "the manual page is not the source's"
cmp -s "$source/packaging/karvosk.svg" "$installed/share/icons/hicolor/scalable/apps/karvosk.svg" ||
    fail "the icon is not the source's"
# The copyright file's licence text is LICENSE's, below its copyright line,
# as Debian's format writes it (indented by one blank, "." for an empty line).
copyright=$installed/share/doc/karvosk/copyright
awk '/^License: /{text=""; next} {text=text $0 "\n"} END{printf "%s", text}' "$copyright" |
    sed 's/^ //; s/^\.$//' >"$work/license.copyright"
sed '1,/^Copyright (c)/d' "$source/LICENSE" | sed '1{/^$/d}' >"$work/license.source"
cmp -s "$work/license.source" "$work/license.copyright" ||
    { diff "$work/license.source" "$work/license.copyright" || true; fail "the copyright file's licence is not LICENSE's"; }
grep -qx "Files: \*" "$copyright" && grep -qx "Copyright: 2026 The Karvosk developers" "$copyright" ||
    fail "the copyright file names no copyright for every file"
# One changelog entry for each release of NEWS.md, newest first.
grep '^## ' "$source/NEWS.md" | sed -E 's/^## ([^ ]+) .*/karvosk (\1) unstable; urgency=medium/' >"$work/releases"
gzip -dc "$installed/share/doc/karvosk/changelog.gz" | grep '^karvosk ' >"$work/entries"
cmp -s "$work/releases" "$work/entries" || { diff "$work/releases" "$work/entries" || true; fail "the changelog's entries"; }

program=$installed/bin/karvosk
[ "$("$program" --version | head -1)" = "karvosk $version" ] || fail "--version of the installed program"
"$source/tests/core/run_transcript.sh" "$program" "$source/tests/core/transcripts/session.in" ||
    fail "a scripted game with the installed program"
sh "$source/tests/package/window_test.sh" "$program" || fail "the installed program's window"
MANWIDTH=80 man -l "$installed/share/man/man6/karvosk.6.gz" >"$work/page" 2>&1 &&
    grep -q "^NAME" "$work/page" || { cat "$work/page"; fail "man -l of the installed page"; }

desktop=$installed/share/applications/karvosk.desktop
for line in "Type=Application" "Exec=karvosk" "Icon=karvosk" "Terminal=true" "Categories=Game;AdventureGame;RolePlaying;"; do
    grep -qx "$line" "$desktop" || fail "the desktop entry lacks $line"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
fi

# The AppStream metainfo: valid for appstreamcli, even pedantic, its
# categories the desktop entry's, its newest release NEWS.md's.
metainfo=$installed/share/metainfo/example.c_seed_6efdcf45.karvosk.metainfo.xml
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --pedantic --no-net "$metainfo" >"$work/appstream" 2>&1 ||
        { cat "$work/appstream"; fail "appstreamcli validate --pedantic"; }
elif [ "${CI:-}" = true ]; then
    fail "no appstreamcli (apt-get install appstream)"
fi
categories=$(sed -n 's|^ *<category>\(.*\)</category>$|\1;|p' "$metainfo" | tr -d '\n')
grep -qx "Categories=$categories" "$desktop" || fail "the metainfo's categories are $categories"
newest=$(grep -m1 '^## ' "$source/NEWS.md" | sed -E 's/^## ([^ ]+) \(([0-9-]+)\)$/<release version="\1" date="\2"\/>/')
[ "$(grep -m1 '<release ' "$metainfo" | sed 's/^ *//')" = "$newest" ] ||
    fail "the metainfo's newest release is not $newest"
[ "$(grep -c '<release ' "$metainfo")" -eq "$(grep -c '^## ' "$source/NEWS.md")" ] ||
    fail "the metainfo lists not every release of NEWS.md"

[ "$failures" -eq 0 ] || exit 1
echo "ok installed under DESTDIR$prefix and played"
