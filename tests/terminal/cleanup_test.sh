#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# A tmux case that fails still ends everything it started: its game, its
# tmux server and the socket, its watchdog. paste_memory is made to fail
# on purpose, with a game that hangs (stopped with SIGSTOP as it starts)
# and a time limit of 8 s, which its watchdog enforces as a failure. The
# program is run through links in a scratch folder that also holds
# $TMPDIR, so any process left behind names that folder.
#   cleanup_test.sh PROGRAM
set -eu

program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }

here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/tmp"
ln -s "$program" "$scratch/bin/karvosk"
cat > "$scratch/bin/stopping" <<STOPPING
#!/bin/sh
kill -STOP \$\$
exec "$scratch/bin/karvosk"
STOPPING
chmod +x "$scratch/bin/stopping"

status=0
# Runs case $2 with program $1 and time limit $4 (empty for the case's
# own), which must fail saying $3, then looks for what it may have left.
expect_clean_failure() {
    if TMPDIR=$scratch/tmp TMUX_E2E_LIMIT=$4 sh "$here/tmux_e2e.sh" "$1" "$2" > "$scratch/log" 2>&1; then
        echo "FAIL: $2 passed where it was made to fail"
        status=1
        return
    fi
    grep -qF "$3" "$scratch/log" || {
        echo "FAIL: $2 did not fail with: $3"
        cat "$scratch/log"
        status=1
        return
    }
    left=$(ps -eo pid=,args= | grep -F "$scratch" | grep -v grep || true)
    if [ -n "$left" ]; then
        echo "FAIL: $2 left processes running:"
        echo "$left"
        status=1
    elif [ -n "$(ls -A "$scratch/tmp")" ]; then
        echo "FAIL: $2 left files behind:"
        ls -lA "$scratch/tmp"
        status=1
    else
        echo "$2 failed ($3) and left nothing behind"
    fi
}

expect_clean_failure "$scratch/bin/stopping" paste_memory "not done within 8 s" 8
exit "$status"
