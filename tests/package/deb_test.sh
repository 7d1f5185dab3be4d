#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# The Debian package as apt, dpkg and Debian's own checkers see it: its
# control fields, that apt can install it here, lintian with nothing to
# say, the program hardened as hardening-check wants it, and the program,
# manual page, copyright and changelog it carries, played and read from the
# unpacked tree. Under CI (CI=true, as root) it is also installed with
# dpkg -i, played from /usr/games, and removed.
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

# apt resolves every dependency from the archive it knows. --reinstall
# keeps the Inst line where this version is installed already (apt would
# otherwise say it is the newest and install nothing).
(cd "$(dirname "$deb")" && apt-get -s install --reinstall "./$(basename "$deb")") >"$work/apt" 2>&1 &&
    grep -q "^Inst karvosk " "$work/apt" || { cat "$work/apt"; fail "apt-get -s install"; }

# lintian fails on errors and warnings, and the package must give it
# nothing to report at all, informational tags included (a tag that had to
# stay would go into a lintian-overrides file with its reason).
status=0
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian" 2>"$work/lintian.err" || status=$?
if [ "$status" -ne 0 ]; then
    cat "$work/lintian" "$work/lintian.err"
    fail "lintian exits with $status"
elif [ -s "$work/lintian" ]; then
    cat "$work/lintian"
    fail "lintian reports tags"
fi

# The unpacked tree: the program where Debian keeps games, its version the
# package's, a scripted game, the manual page.
dpkg-deb -x "$deb" "$work/root"
(cd "$work/root" && find . -type f -exec stat -c '%A %n' {} + | sort) >"$work/files"
sort >"$work/files.expected" <<FILES
-rwxr-xr-x ./usr/games/karvosk
-rw-r--r-- ./usr/lib/games/karvosk/karvosk-window.so
-rw-r--r-- ./usr/share/applications/karvosk.desktop
-rw-r--r-- ./usr/share/doc/karvosk/README.md
-rw-r--r-- ./usr/share/doc/karvosk/changelog.gz
-rw-r--r-- ./usr/share/doc/karvosk/copyright
-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/karvosk.svg
-rw-r--r-- ./usr/share/man/man6/karvosk.6.gz
-rw-r--r-- ./usr/share/metainfo/example.c_seed_6efdcf45.karvosk.metainfo.xml
FILES
cmp -s "$work/files.expected" "$work/files" ||
    { diff "$work/files.expected" "$work/files" || true; fail "the package's files"; }
program=$work/root/usr/games/karvosk
window=$work/root/usr/lib/games/karvosk/karvosk-window.so
file "$program" | grep -q ', stripped' || fail "the program is not stripped"
file "$window" | grep -q ', stripped' || fail "the window's library is not stripped"
# Debian's C start files (Scrt1.o, crti.o; 12's and 13's) carry no control-flow marking,
# so the linker leaves it off every program linked here, whatever its own
# code was compiled with: hardening-check is told not to look for it, and
# the program's own code is checked for the branch targets -fcf-protection
# puts at its functions (the start files bring a few of their own).
# Branch protection is arm64's (BTI and PAC marks): Debian 13's
# hardening-check looks for it on every architecture, and is told not to.
hardening=--nocfprotection
hardening-check --help 2>&1 | grep -q -- --nobranchprotection && hardening="$hardening --nobranchprotection"
# shellcheck disable=SC2086
hardening-check $hardening "$program" "$window" >"$work/hardening" 2>&1 || { cat "$work/hardening"; fail "hardening-check"; }
for binary in "$program" "$window"; do
    branch_targets=$(objdump -d "$binary" | grep -c endbr64)
    [ "$branch_targets" -gt 50 ] ||
        fail "$(basename "$binary") has $branch_targets endbr64 instructions: built without -fcf-protection?"
done
version=$("$program" --version | head -1) || fail "--version exits with $?"
[ "$version" = "karvosk $(field Version)" ] || fail "--version says '$version', the package $(field Version)"
"$source/tests/core/run_transcript.sh" "$program" "$source/tests/core/transcripts/session.in" ||
    fail "a scripted game with the unpacked program"
sh "$source/tests/package/window_test.sh" "$program" || fail "the unpacked program's window"
MANWIDTH=80 man -l "$work/root/usr/share/man/man6/karvosk.6.gz" >"$work/page" 2>&1 && grep -q "^NAME" "$work/page" ||
    { cat "$work/page"; fail "man -l of the unpacked page"; }
# The changelog's newest entry is this version's.
doc=$work/root/usr/share/doc/karvosk
gzip -dc "$doc/changelog.gz" | head -1 | grep -qx "karvosk ($(field Version)) unstable; urgency=medium" ||
    fail "the changelog begins: $(gzip -dc "$doc/changelog.gz" | head -1)"

if [ "${CI:-}" = true ]; then
    if [ "$(id -u)" -ne 0 ]; then
        fail "dpkg -i needs root under CI"
    elif dpkg -i "$deb" >"$work/dpkg" 2>&1; then
        [ "$(/usr/games/karvosk --version | head -1)" = "$version" ] || fail "the installed /usr/games/karvosk"
        "$source/tests/core/run_transcript.sh" /usr/games/karvosk "$source/tests/core/transcripts/session.in" ||
            fail "a scripted game with the installed program"
        dpkg -r karvosk >"$work/dpkg" 2>&1 || { cat "$work/dpkg"; fail "dpkg -r"; }
        [ -e /usr/games/karvosk ] && fail "dpkg -r left /usr/games/karvosk"
    else
        cat "$work/dpkg"
        fail "dpkg -i"
    fi
fi

[ "$failures" -eq 0 ] || exit 1
echo "ok $(basename "$deb"): installable, lintian-clean, hardened, played and its page rendered"
