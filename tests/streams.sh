#!/bin/sh
# Line mode with its standard streams in bad shape: input closed or ending
# before the closing prompt, output closed, output on a full device, a
# reader that goes away, a reader that stops reading for a while. The game
# must answer what it can, lose nothing it can still write, never crash,
# never spin, end with code 0, and (in the sanitizer build) have nothing to
# say on standard error. Also one whole session, items moved and attack run.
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

# No standard output at all, and an output device that is full.
printf 'health\nlook\nquit\n\n' >"$work/few.in"
set +e
timeout 60 "$program" <"$work/few.in" >&- 2>"$work/err"
echo $? >"$work/rc"
set -e
check_clean_end "output closed"
play "$work/few.in" /dev/full
check_clean_end "output device full"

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

# A reader that goes away after its first bytes: the game plays the rest
# of its input to the end (writes fail, SIGPIPE is ignored) and ends.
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

[ "$failures" -eq 0 ] || exit 1
echo "streams: all cases passed"
