#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# The Debian package as apt and dpkg see it: its control fields, that apt
# can install it here, and the program and manual page it carries, played
# and rendered from the unpacked tree. Under CI (CI=true, as root) it is
# also installed with dpkg -i, played from /usr/bin, and removed.
#   deb_test.sh PACKAGE.deb
set -eu
deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

field() { dpkg-deb -f "$deb" "$1"; }

depends=$(field Depends)
echo "Depends: $depends"
for library in libc6 libncursesw6; do
    printf '%s\n' "$depends" | tr ',' '\n' | grep -Eq "^ *$library( |$)" || fail "Depends names no $library"
done
[ "$(field Package)" = karvosk ] || fail "Package is $(field Package)"
[ "$(field Section)" = games ] || fail "Section is $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# A summary, and a description of more than one line under it.
[ -n "$(field Description | head -1)" ] && [ "$(field Description | wc -l)" -gt 2 ] || fail "Description"

# apt resolves every dependency from the archive it knows.
(cd "$(dirname "$deb")" && apt-get -s install "./$(basename "$deb")") >"$work/apt" 2>&1 &&
    grep -q "^Inst karvosk " "$work/apt" || { cat "$work/apt"; fail "apt-get -s install"; }

# The unpacked tree: the program where the package puts it, its version the
# package's, a scripted game, the manual page.
dpkg-deb -x "$deb" "$work/root"
(cd "$work/root" && find . -type f -exec stat -c '%A %n' {} + | sort) >"$work/files"
sort >"$work/files.expected" <<FILES
-rwxr-xr-x ./usr/bin/karvosk
-rw-r--r-- ./usr/share/applications/karvosk.desktop
-rw-r--r-- ./usr/share/doc/karvosk/README.md
-rw-r--r-- ./usr/share/man/man6/karvosk.6.gz
FILES
cmp -s "$work/files.expected" "$work/files" ||
    { diff "$work/files.expected" "$work/files" || true; fail "the package's files"; }
file "$work/root/usr/bin/karvosk" | grep -q ', stripped' || fail "the program is not stripped"
program=$work/root/usr/bin/karvosk
version=$("$program" --version) || fail "--version exits with $?"
[ "$version" = "karvosk $(field Version)" ] || fail "--version says '$version', the package $(field Version)"
"$source/tests/core/run_transcript.sh" "$program" "$source/tests/core/transcripts/session.in" ||
    fail "a scripted game with the unpacked program"
MANWIDTH=80 man -l "$work/root/usr/share/man/man6/karvosk.6.gz" >"$work/page" 2>&1 && grep -q "^NAME" "$work/page" ||
    { cat "$work/page"; fail "man -l of the unpacked page"; }

if [ "${CI:-}" = true ]; then
    if [ "$(id -u)" -ne 0 ]; then
        fail "dpkg -i needs root under CI"
    elif dpkg -i "$deb" >"$work/dpkg" 2>&1; then
        [ "$(/usr/bin/karvosk --version)" = "$version" ] || fail "the installed /usr/bin/karvosk"
        "$source/tests/core/run_transcript.sh" /usr/bin/karvosk "$source/tests/core/transcripts/session.in" ||
            fail "a scripted game with the installed program"
        dpkg -r karvosk >"$work/dpkg" 2>&1 || { cat "$work/dpkg"; fail "dpkg -r"; }
        [ -e /usr/bin/karvosk ] && fail "dpkg -r left /usr/bin/karvosk"
    else
        cat "$work/dpkg"
        fail "dpkg -i"
    fi
fi

[ "$failures" -eq 0 ] || exit 1
echo "ok $(basename "$deb"): installable, played and its page rendered"
