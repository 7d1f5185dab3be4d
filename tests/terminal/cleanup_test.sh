#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# A tmux case that hangs still ends everything it started: its game, its
# tmux server and the socket, its watchdog. paste_memory is played by a
# program that draws the game's last line and then hangs (it stops itself
# with SIGSTOP), so the paste is never taken; with a time limit of 8 s the
# case must fail by itself, and leave nothing, before a kill after 20 s
# such as CTest's at its timeout, which would leave the tmux server (a
# daemon) and the game behind. And a case that skips itself ends its
# output at once. The program runs from a scratch folder that
# also holds $TMPDIR, so any process left behind names that folder.
#   cleanup_test.sh
set -eu

command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }

here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/tmp"
cat > "$scratch/bin/hanging" <<HANGING
#!/bin/sh
printf 'Obvious exits: none\n'
kill -STOP \$\$
HANGING
chmod +x "$scratch/bin/hanging"

status=0
TMPDIR=$scratch/tmp TMUX_E2E_LIMIT=8 timeout -s KILL 20 sh "$here/tmux_e2e.sh" "$scratch/bin/hanging" paste_memory \
    > "$scratch/log" 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
    echo "FAIL: paste_memory passed with a program that takes no keys"
    exit 1
fi
failed=0
if ! grep -qF "not done within 8 s" "$scratch/log"; then
    echo "FAIL: paste_memory did not fail by its time limit (exit status $status)"
    cat "$scratch/log"
    failed=1
fi
left=$(ps -eo pid=,args= | grep -F "$scratch" | grep -v grep || true)
if [ -n "$left" ]; then
    echo "FAIL: processes left running:"
    echo "$left"
    # They are this test's own: end them.
    for pid in $(echo "$left" | awk '{ print $1 }'); do
        kill -KILL "$pid" 2>/dev/null || true
    done
    failed=1
fi
if [ -n "$(ls -A "$scratch/tmp")" ]; then
    echo "FAIL: files left behind:"
    ls -lA "$scratch/tmp"
    failed=1
fi
[ "$failed" -eq 0 ] && echo "paste_memory failed by its time limit and left nothing behind"

# A case that ends as soon as it starts (one that skips itself) lets its
# reader go at once: nothing it started, its watchdog included, holds its
# output open until the time limit. Five tries, as the watchdog may not
# have begun when the case ends.
for try in 1 2 3 4 5; do
    began=$(date +%s)
    env -u KARVOSK_NO_MEMFD TMPDIR="$scratch/tmp" TMUX_E2E_LIMIT=8 \
        timeout -s KILL 20 sh "$here/tmux_e2e.sh" "$scratch/bin/hanging" tmpdir_full_no_memfd 2>&1 | cat >/dev/null
    took=$(($(date +%s) - began))
    if [ "$took" -ge 5 ]; then
        echo "FAIL: a case that skipped itself held its output open for $took s (try $try)"
        failed=1
        break
    fi
done
[ "$failed" -eq 0 ] && echo "a case that skipped itself let its reader go at once"
exit "$failed"
