#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# Line mode with its standard streams in bad shape: input closed, ending
# before the closing prompt, unreadable or never pausing, output closed,
# output on a full device, a reader that goes away, a reader that stops
# reading for a while, a non-blocking pipe. The game must answer what it
# can, lose nothing it can still write, never crash, never spin, and end
# soon once its output is gone: with code 0 when the reader left, with code
# 1 and one line on standard error when output was lost or input could not
# be read. In the sanitizer build it must have
# nothing else to say on standard error. Also one whole session, many
# commands, the write calls it makes, Ctrl-C in a pipe and a small stack.
#   bad_streams.sh PROGRAM CASE    runs one case, each a function case_CASE
#                                  below
#   bad_streams.sh --list          names the cases, one a line (CMake makes
#                                  each a test)
# Exit 0 passed, 1 failed, 77 skipped (a case that cannot run here).
set -eu

. "$(dirname "$0")/../cases.sh"
program=$1
case_name=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP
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

# Output that cannot be written at all: said once on standard error, code 1.
check_output_lost() {
    rc=$(cat "$work/rc")
    [ "$rc" -eq 1 ] || fail "$1: exit code $rc, expected 1"
    [ "$(cat "$work/err")" = "karvosk: cannot write standard output: $2" ] ||
        { fail "$1: standard error is not the one message:"; head -5 "$work/err"; }
}

# The scripts the cases play: a few commands and quit; 2000 health and look
# (more than the output box holds); N health lines.
few_script() {
    printf 'health\nlook\nquit\n\n' >"$work/few.in"
}
many_script() {
    i=0
    : >"$work/many.in"
    while [ $i -lt 2000 ]; do
        printf 'health\nlook\n' >>"$work/many.in"
        i=$((i + 1))
    done
}
health_script() {
    i=0
    : >"$work/health.in"
    while [ $i -lt "$1" ]; do
        echo health >>"$work/health.in"
        i=$((i + 1))
    done
}

# Input that never ends: the game must notice that its output is gone and
# stop (within 2 s; today's machines take milliseconds), not read for ever.
# Its exit code goes to $work/rc.
endless() {
    set +e
    yes look | { timeout 10 "$program" 2>"$work/err"; echo $? >"$work/rc"; }
    set -e
}
milliseconds_since() {
    echo $((($(date +%s%N) - $1) / 1000000))
}

# A whole session: every command word, the items moved, an attack, quit.
case_whole_session() {
    printf 'inventory\nequipment\nswap\nwear other boots\nswap\nequipment\nwear first\nremove boots\nattack goblin\nlook boots\nlook\nhealth\nsit\nstand\nhelp\nquit\n\n' >"$work/session.in"
    play "$work/session.in" "$work/out"
    check_clean_end "whole session"
    grep -q "You equip a pair of moccassin boots." "$work/out" || fail "whole session: the boots were not worn"
    ends_with_prompt "$work/out" || fail "whole session: the closing prompt is not last"
}

# The lines after quit are not played: the closing prompt takes the next
# character, and the game ends there, as a script that says quit means.
case_lines_after_quit() {
    printf 'look\nquit\nhealth\nlook\n' >"$work/after.in"
    play "$work/after.in" "$work/out"
    check_clean_end "lines after quit"
    ends_with_prompt "$work/out" || fail "lines after quit: the closing prompt is not last"
    [ "$(grep -c '^>' "$work/out")" = 2 ] || fail "lines after quit: a line after quit was played"
    grep -q "You are full of energy." "$work/out" && fail "lines after quit: health was answered"
    return 0
}

# Input that ends before the closing prompt has its character: the prompt
# still comes, and the game ends as if Enter had been pressed.
case_input_ending_early() {
    printf 'health\n' >"$work/short.in"
    play "$work/short.in" "$work/out"
    check_clean_end "input ending early"
    grep -q "You are full of energy." "$work/out" || fail "input ending early: health not answered"
    ends_with_prompt "$work/out" || fail "input ending early: no closing prompt"
}

# No standard input at all.
case_input_closed() {
    set +e
    timeout 60 "$program" <&- >"$work/out" 2>"$work/err"
    echo $? >"$work/rc"
    set -e
    check_clean_end "input closed"
    ends_with_prompt "$work/out" || fail "input closed: no closing prompt"
}

case_output_closed() {
    few_script
    set +e
    timeout 60 "$program" <"$work/few.in" >&- 2>"$work/err"
    echo $? >"$work/rc"
    set -e
    check_output_lost "output closed" "Bad file descriptor"
}

case_output_device_full() {
    few_script
    play "$work/few.in" /dev/full
    check_output_lost "output device full" "No space left on device"
}

case_endless_input_output_full() {
    started=$(date +%s%N)
    endless >/dev/full
    elapsed_ms=$(milliseconds_since "$started")
    check_output_lost "endless input, output device full" "No space left on device"
    [ "$elapsed_ms" -le 2000 ] || fail "endless input, output device full: $elapsed_ms ms"
}

case_endless_input_output_closed() {
    started=$(date +%s%N)
    endless >&-
    elapsed_ms=$(milliseconds_since "$started")
    check_output_lost "endless input, output closed" "Bad file descriptor"
    [ "$elapsed_ms" -le 2000 ] || fail "endless input, output closed: $elapsed_ms ms"
}

# A reader that leaves while input keeps coming ends the game quietly
# (code 0: the reader had what it wanted) and soon.
case_endless_input_reader_gone() {
    started=$(date +%s%N)
    endless | head -c 100 >"$work/out"
    elapsed_ms=$(milliseconds_since "$started")
    check_clean_end "endless input, reader gone"
    [ "$elapsed_ms" -le 2000 ] || fail "endless input, reader gone: $elapsed_ms ms"
    [ "$(wc -c <"$work/out")" -eq 100 ] || fail "endless input, reader gone: the reader did not get its 100 bytes"
}

# Standard input that cannot be read: said on standard error, then the game
# ends as at the end of input, with code 1, as when output is lost.
case_input_directory() {
    set +e
    timeout 60 "$program" <"$work" >"$work/out" 2>"$work/err"
    echo $? >"$work/rc"
    set -e
    rc=$(cat "$work/rc")
    [ "$rc" -eq 1 ] || fail "input a directory: exit code $rc, expected 1"
    [ "$(cat "$work/err")" = "karvosk: cannot read standard input: Is a directory" ] ||
        { fail "input a directory: standard error is not the one message:"; head -5 "$work/err"; }
    grep -q "Obvious exits: none" "$work/out" || fail "input a directory: no introduction"
    ends_with_prompt "$work/out" || fail "input a directory: no closing prompt"
}

# Input that never pauses and never ends a line (/dev/zero): the game never
# waits, yet what it has gathered goes out, within 10 ms of reading; here
# the introduction must come within 2 s (today's machines take a few ms).
case_endless_input_without_lines() {
    python3 - "$program" <<'PY' || fail "endless input without lines"
import os, select, subprocess, sys, time
with open("/dev/zero", "rb") as zeros:
    started = time.monotonic()
    game = subprocess.Popen([sys.argv[1]], stdin=zeros, stdout=subprocess.PIPE)
received = b""
while b"Obvious exits: none" not in received and time.monotonic() < started + 2:
    if select.select([game.stdout], [], [], 0.1)[0]:
        piece = os.read(game.stdout.fileno(), 65536)
        if not piece:
            break
        received += piece
waited = time.monotonic() - started
game.kill()
game.wait()
if b"Obvious exits: none" not in received:
    sys.exit(f"no introduction within {waited:.1f} s: {len(received)} bytes came")
print(f"the introduction came after {waited * 1000:.0f} ms")
PY
}

# The reader is gone and input stays open: once its output is lost the
# game ends, and the closing prompt reads nothing (whatever keeps standard
# input open, as "(echo look; exec sleep 30) | karvosk | true" does, must
# not keep the game), with code 0 as for any reader that left.
case_reader_gone_input_open() {
    python3 - "$program" <<'PY' || fail "reader gone, input open"
import os, subprocess, sys
reader, writer = os.pipe()
os.close(reader)
# The line is in the pipe before the game starts, which may end on its
# first write, before a line sent later could reach it; the pipe stays open.
line_reader, line_writer = os.pipe()
os.write(line_writer, b"look\n")
game = subprocess.Popen([sys.argv[1]], stdin=line_reader, stdout=writer, stderr=subprocess.PIPE)
os.close(writer)
os.close(line_reader)
try:
    code = game.wait(5)
except subprocess.TimeoutExpired:
    game.kill()
    game.wait()
    sys.exit("the game still waited 5 s after its reader had gone")
errors = game.stderr.read()
os.close(line_writer)
if code != 0 or errors:
    sys.exit(f"the game ended with code {code}, standard error {errors!r}")
PY
}

# quit in a pipe that stays open: the closing prompt comes at once, not
# when the spawner's next attempt is due (the game waits for input until
# then), and the prompt's Enter ends the game.
case_quit_prompt_at_once() {
    python3 - "$program" <<'PY' || fail "quit: the prompt at once"
import os, select, subprocess, sys, time
game = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
def read_until(text, seconds):
    received = b""
    deadline = time.monotonic() + seconds
    while text not in received:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([game.stdout], [], [], left)[0]:
            return None
        received += os.read(game.stdout.fileno(), 65536)
    return received
if read_until(b"Obvious exits: none", 10) is None:
    game.kill()
    sys.exit("no introduction")
time.sleep(0.2)
sent = time.monotonic()
game.stdin.write(b"quit\n")
game.stdin.flush()
came = read_until(b"Press Enter to quit...", 5)
waited = time.monotonic() - sent
game.stdin.write(b"\n")
game.stdin.close()
code = game.wait(5)
if came is None or waited > 0.1:
    sys.exit(f"the closing prompt came {waited * 1000:.0f} ms after quit (at most 100 ms)")
print(f"the closing prompt came {waited * 1000:.1f} ms after quit")
sys.exit(code)
PY
}

# In a pipe, Ctrl-C (SIGINT) keeps its ordinary meaning: the game ends by
# the signal. (Started from Python: a shell's background job would have
# SIGINT ignored from the start.)
case_sigint_in_pipe() {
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
}

# Many commands (more than the output box holds).
case_many_commands() {
    many_script
    play "$work/many.in" "$work/many.out"
    check_clean_end "many commands"
    answers=$(grep -c "You are full of energy." "$work/many.out" || true)
    [ "$answers" -eq 2000 ] || fail "many commands: $answers of 2000 health answers"
}

# A reader that goes away after its first bytes: the game ends as when
# the window is closed, quietly and with code 0.
case_reader_gone() {
    many_script
    set +e
    { timeout 60 "$program" <"$work/many.in" 2>"$work/err"; echo $? >"$work/rc"; } | head -c 100 >/dev/null
    set -e
    check_clean_end "reader gone"
}

# A reader that stops reading: the game waits on the full pipe without
# using the processor, and once the reader reads again nothing is lost.
case_full_pipe() {
    many_script
    play "$work/many.in" "$work/many.out"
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
}

# Standard output a pipe with O_NONBLOCK set on it (as a parent runtime or
# a process manager may leave it) and a reader slower than the game: every
# byte still arrives, and no line is torn.
case_nonblocking_output() {
    health_script 20000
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
}

# Write calls: output is gathered and written in large pieces. N health
# answers from a file take at most 3N + 20 writes (a handful, in fact);
# driven one line at a time, each answer comes whole before the game waits
# for the next line, in at most 3 writes.
count_writes() {
    awk '$NF == "write" { print $4 }' "$1"
}
# The leak checker cannot work under a tracer (in the sanitizer build).
no_leak_check="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
need_strace() {
    command -v strace >/dev/null 2>&1 && return 0
    fail "write calls: strace is not installed (scripts/install-deps --all installs it)"
    exit 1
}

case_write_calls_from_file() {
    need_strace
    health_script 2000
    ASAN_OPTIONS=$no_leak_check strace -f -c -e trace=write -o "$work/strace" "$program" \
        <"$work/health.in" >/dev/null 2>"$work/err" || fail "write calls: the run from a file failed"
    writes=$(count_writes "$work/strace")
    [ "${writes:-0}" -le $((3 * 2000 + 20)) ] || fail "write calls: $writes for 2000 health lines from a file"
}

case_write_calls_one_line_at_a_time() {
    need_strace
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
}

# Input that never pauses (a file): while the game reads, what it has
# gathered goes out at most once every 10 ms, however many reads that is.
# Each of these 512 reads (64 KiB: a command and empty lines) gathers an
# answer, and takes the game about a millisecond here, so a write after every
# read would be ten times too many: one write for each 10 ms the run took
# is allowed, and a few for the start and the end.
case_write_calls_input_never_pausing() {
    need_strace
    python3 -c '
import sys
chunk = b"x\n" + b"\n" * 65534
for _ in range(512):
    sys.stdout.buffer.write(chunk)
' >"$work/blank.in"
    started=$(date +%s%N)
    ASAN_OPTIONS=$no_leak_check strace -f -c -e trace=write -o "$work/strace" "$program" \
        <"$work/blank.in" >/dev/null 2>"$work/err" || fail "write calls: the run of input that never pauses failed"
    elapsed_ms=$(milliseconds_since "$started")
    writes=$(count_writes "$work/strace")
    echo "$writes writes in $elapsed_ms ms"
    [ "${writes:-0}" -le $((elapsed_ms / 10 + 10)) ] ||
        fail "write calls: $writes in $elapsed_ms ms of input that never pauses (one each 10 ms allowed)"
}

# A small stack is enough: the game's big buffers live elsewhere. (Not in
# the sanitizer build, whose checks need stack of their own.)
case_small_stack() {
    [ -z "${ASAN_OPTIONS:-}" ] || { echo "not under the sanitizers"; exit 77; }
    few_script
    set +e
    # shellcheck disable=SC3045 # dash and bash both have it
    (ulimit -s 64 && exec "$program") <"$work/few.in" >"$work/out" 2>"$work/err"
    echo $? >"$work/rc"
    set -e
    check_clean_end "a 64 KiB stack"
    grep -q "You are full of energy." "$work/out" || fail "a 64 KiB stack: health not answered"
    ends_with_prompt "$work/out" || fail "a 64 KiB stack: no closing prompt"
}

"case_$case_name"
[ "$failures" -eq 0 ] || exit 1
echo "bad_streams: $case_name passed"
