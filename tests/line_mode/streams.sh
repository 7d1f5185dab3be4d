#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# Line mode with its standard streams in bad shape: input closed, ending
# before the closing prompt or unreadable, output closed, output on a full
# device, a reader that goes away, a reader that stops reading for a while,
# a non-blocking pipe. The game must answer what it can, lose nothing it can
# still write, never crash, never spin, and end soon once its output is
# gone: with code 0 when the reader left, with code 1 and one line on
# standard error when output was lost. In the sanitizer build it must have
# nothing else to say on standard error. Also one whole session, items moved
# and attack run, the write calls it makes, Ctrl-C in a pipe and a small stack.
#   streams.sh PROGRAM
set -eu
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
prompt=$(printf '\nPress Enter to quit...')

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Runs the program under a time limit: input from $1, output to $2, and
# leaves its exit code in $work/rc and its standard error in $work/err.
play() {
    input=$1
    output=$2
    set +e
    timeout 60 "$program" <"$input" >"$output" 2>"$work/err"
    echo $? >"$work/rc"
    set -e
}

check_clean_end() {
    rc=$(cat "$work/rc")
    [ "$rc" -eq 0 ] || fail "$1: exit code $rc"
    [ ! -s "$work/err" ] || { fail "$1: standard error:"; head -20 "$work/err"; }
}

ends_with_prompt() {
    [ "$(tail -c 23 "$1")" = "$prompt" ]
}

# A whole session: every command word, the items moved, an attack, quit.
printf 'inventory\nequipment\nswap\nwear other boots\nswap\nequipment\nwear first\nremove boots\nattack goblin\nlook boots\nlook\nhealth\nsit\nstand\nhelp\nquit\n\n' >"$work/session.in"
play "$work/session.in" "$work/out"
check_clean_end "whole session"
grep -q "You equip a pair of moccassin boots." "$work/out" || fail "whole session: the boots were not worn"
ends_with_prompt "$work/out" || fail "whole session: the closing prompt is not last"

# Input that ends before the closing prompt has its character: the prompt
# still comes, and the game ends as if Enter had been pressed.
printf 'health\n' >"$work/short.in"
play "$work/short.in" "$work/out"
check_clean_end "input ending early"
grep -q "You are full of energy." "$work/out" || fail "input ending early: health not answered"
ends_with_prompt "$work/out" || fail "input ending early: no closing prompt"

# No standard input at all.
set +e
timeout 60 "$program" <&- >"$work/out" 2>"$work/err"
echo $? >"$work/rc"
set -e
check_clean_end "input closed"
ends_with_prompt "$work/out" || fail "input closed: no closing prompt"

# Output that cannot be written at all: said once on standard error, code 1.
check_output_lost() {
    rc=$(cat "$work/rc")
    [ "$rc" -eq 1 ] || fail "$1: exit code $rc, expected 1"
    [ "$(cat "$work/err")" = "karvosk: cannot write standard output: $2" ] ||
        { fail "$1: standard error is not the one message:"; head -5 "$work/err"; }
}

printf 'health\nlook\nquit\n\n' >"$work/few.in"
set +e
timeout 60 "$program" <"$work/few.in" >&- 2>"$work/err"
echo $? >"$work/rc"
set -e
check_output_lost "output closed" "Bad file descriptor"
play "$work/few.in" /dev/full
check_output_lost "output device full" "No space left on device"

# The same with input that never ends: the game must notice and stop
# (within 2 s; today's machines take milliseconds), not read for ever.
endless() {
    set +e
    yes look | { timeout 10 "$program" "$@" 2>"$work/err"; echo $? >"$work/rc"; }
    set -e
}
started=$(date +%s%N)
endless >/dev/full
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
check_output_lost "endless input, output device full" "No space left on device"
[ "$elapsed_ms" -le 2000 ] || fail "endless input, output device full: $elapsed_ms ms"
started=$(date +%s%N)
endless >&-
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
check_output_lost "endless input, output closed" "Bad file descriptor"
[ "$elapsed_ms" -le 2000 ] || fail "endless input, output closed: $elapsed_ms ms"

# A reader that leaves while input keeps coming ends the game quietly
# (code 0: the reader had what it wanted) and soon.
started=$(date +%s%N)
endless | head -c 100 >"$work/out"
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
check_clean_end "endless input, reader gone"
[ "$elapsed_ms" -le 2000 ] || fail "endless input, reader gone: $elapsed_ms ms"
[ "$(wc -c <"$work/out")" -eq 100 ] || fail "endless input, reader gone: the reader did not get its 100 bytes"

# Standard input that cannot be read: said on standard error, then the game
# ends as at the end of input.
set +e
timeout 60 "$program" <"$work" >"$work/out" 2>"$work/err"
echo $? >"$work/rc"
set -e
rc=$(cat "$work/rc")
[ "$rc" -eq 0 ] || fail "input a directory: exit code $rc"
[ "$(cat "$work/err")" = "karvosk: cannot read standard input: Is a directory" ] ||
    { fail "input a directory: standard error is not the one message:"; head -5 "$work/err"; }
grep -q "Obvious exits: none" "$work/out" || fail "input a directory: no introduction"
ends_with_prompt "$work/out" || fail "input a directory: no closing prompt"

# In a pipe, Ctrl-C (SIGINT) keeps its ordinary meaning: the game ends by
# the signal. (Started from Python: a shell's background job would have
# SIGINT ignored from the start.)
python3 - "$program" <<'PY' || fail "SIGINT in a pipe"
import signal, subprocess, sys, time
game = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
time.sleep(0.3)
game.send_signal(signal.SIGINT)
try:
    code = game.wait(5)
except subprocess.TimeoutExpired:
    game.kill()
    code = "still running"
sys.exit(0 if code == -signal.SIGINT else f"SIGINT in a pipe: the game ended with {code}")
PY

# Many commands (more than the output box holds).
i=0
: >"$work/many.in"
while [ $i -lt 2000 ]; do
    printf 'health\nlook\n' >>"$work/many.in"
    i=$((i + 1))
done
play "$work/many.in" "$work/many.out"
check_clean_end "many commands"
answers=$(grep -c "You are full of energy." "$work/many.out" || true)
[ "$answers" -eq 2000 ] || fail "many commands: $answers of 2000 health answers"

# A reader that goes away after its first bytes: the game ends as when
# the window is closed, quietly and with code 0.
set +e
{ timeout 60 "$program" <"$work/many.in" 2>"$work/err"; echo $? >"$work/rc"; } | head -c 100 >/dev/null
set -e
check_clean_end "reader gone"

# A reader that stops reading: the game waits on the full pipe without
# using the processor, and once the reader reads again nothing is lost.
mkfifo "$work/pipe"
{ sleep 3; cat "$work/pipe" >"$work/late.out"; } &
reader=$!
timeout 60 "$program" <"$work/many.in" >"$work/pipe" 2>"$work/err" &
game=$!
sleep 2
# utime and stime, in clock ticks, of a game that should be blocked by now.
ticks=$(awk '{print $14 + $15}' "/proc/$game/stat" 2>/dev/null || echo 0)
set +e
wait "$game"
echo $? >"$work/rc"
set -e
wait "$reader"
check_clean_end "full pipe"
hz=$(getconf CLK_TCK)
[ "$ticks" -le $((hz / 2)) ] || fail "full pipe: $ticks ticks of processor time while blocked (at most $((hz / 2)))"
cmp -s "$work/many.out" "$work/late.out" || fail "full pipe: the output differs from an unblocked run"

# Standard output a pipe with O_NONBLOCK set on it (as a parent runtime or
# a process manager may leave it) and a reader slower than the game: every
# byte still arrives, and no line is torn.
i=0
: >"$work/health.in"
while [ $i -lt 20000 ]; do
    echo health >>"$work/health.in"
    i=$((i + 1))
done
play "$work/health.in" "$work/health.out"
set +e
timeout 120 python3 - "$program" "$work/health.in" "$work/slow.out" "$work/err" <<'PY'
import fcntl, os, subprocess, sys, time
program, script, copy, errors = sys.argv[1:]
reader, writer = os.pipe()
fcntl.fcntl(writer, fcntl.F_SETFL, fcntl.fcntl(writer, fcntl.F_GETFL) | os.O_NONBLOCK)
with open(script, "rb") as stdin, open(errors, "wb") as stderr:
    game = subprocess.Popen([program], stdin=stdin, stdout=writer, stderr=stderr)
os.close(writer)
with open(copy, "wb") as out:
    while True:
        time.sleep(0.001)
        piece = os.read(reader, 4096)
        if not piece:
            break
        out.write(piece)
sys.exit(game.wait())
PY
echo $? >"$work/rc"
set -e
check_clean_end "non-blocking output"
cmp -s "$work/health.out" "$work/slow.out" ||
    fail "non-blocking output: $(wc -c <"$work/slow.out") of $(wc -c <"$work/health.out") bytes, or not the same"

# Write calls: output is gathered and written in large pieces. N health
# answers from a file take at most 3N + 20 writes (a handful, in fact);
# driven one line at a time, each answer comes whole before the game waits
# for the next line, in at most 3 writes.
count_writes() {
    awk '$NF == "write" { print $4 }' "$1"
}
if command -v strace >/dev/null 2>&1; then
    # The leak checker cannot work under a tracer (in the sanitizer build).
    no_leak_check="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    head -n 2000 "$work/health.in" >"$work/health2000.in"
    ASAN_OPTIONS=$no_leak_check strace -f -c -e trace=write -o "$work/strace" "$program" \
        <"$work/health2000.in" >/dev/null 2>"$work/err" || fail "write calls: the run from a file failed"
    writes=$(count_writes "$work/strace")
    [ "${writes:-0}" -le $((3 * 2000 + 20)) ] || fail "write calls: $writes for 2000 health lines from a file"
    ASAN_OPTIONS=$no_leak_check timeout 60 python3 - "$program" "$work/strace" <<'PY' || fail "write calls: one line at a time"
import os, select, subprocess, sys, time
program, counts = sys.argv[1:]
game = subprocess.Popen(["strace", "-f", "-c", "-e", "trace=write", "-o", counts, program],
                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
answer_end = b"bleeding.\r\n\r\n"
received = b""
for answered in range(1, 21):
    game.stdin.write(b"health\n")
    game.stdin.flush()
    deadline = time.monotonic() + 5
    while received.count(answer_end) < answered:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([game.stdout], [], [], left)[0]:
            game.kill()
            sys.exit(f"answer {answered} did not come whole before the game waited")
        received += os.read(game.stdout.fileno(), 65536)
game.stdin.write(b"quit\n\n")
game.stdin.close()
game.stdout.read()
sys.exit(game.wait(10))
PY
    writes=$(count_writes "$work/strace")
    # The introduction and the closing prompt come in writes of their own.
    [ "${writes:-0}" -le $((3 * 20 + 4)) ] || fail "write calls: $writes for 20 health lines sent one at a time"
else
    fail "write calls: strace is not installed (scripts/install-deps --all installs it)"
fi

# A small stack is enough: the game's big buffers live elsewhere. (Not in
# the sanitizer build, whose checks need stack of their own.)
if [ -z "${ASAN_OPTIONS:-}" ]; then
    set +e
    # shellcheck disable=SC3045 # dash and bash both have it
    (ulimit -s 64 && exec "$program") <"$work/few.in" >"$work/out" 2>"$work/err"
    echo $? >"$work/rc"
    set -e
    check_clean_end "a 64 KiB stack"
    grep -q "You are full of energy." "$work/out" || fail "a 64 KiB stack: health not answered"
    ends_with_prompt "$work/out" || fail "a 64 KiB stack: no closing prompt"
fi

[ "$failures" -eq 0 ] || exit 1
echo "streams: all cases passed"
