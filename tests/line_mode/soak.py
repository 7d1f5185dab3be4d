#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
"""Soak: a long game through line mode.

    soak.py PROGRAM --box-capacity CHARACTERS [--commands N]   (20000 by default)
    soak.py PROGRAM --timing [--commands N]                    (20000 by default)
    soak.py PROGRAM --timing --floor PRINTF_PROGRAM

Plays a generated script of that many commands in chunks, and after each
chunk notes how long the chunk took and the game's resident memory. The
output box (of CHARACTERS, BOX_CAPACITY, which CMake takes from the game's
header) reaches its cap early on; from then on the game must answer every
command, its memory must stay flat and the time a command takes must not
grow. Exits non-zero if any of that fails.

With --timing it measures instead how long line mode takes for the same
mix (input from a file, output to a file, the best of 5 runs) against cat
writing the same output, and fails when the game takes more than
TIMING_LIMIT times as long; then 10,000,000 empty lines, which must take
less than EMPTY_LINES_LIMIT_SECONDS. A sanitizer build is not timed (exit 77).

With --floor it times the four workloads of FLOOR_WORKLOADS instead, each
the least processor time of FLOOR_RUNS runs from a file to a file, taken
in turn: the game on its script, and the
printf program (bench/printf_floor.cpp) and cat each on the game's output,
which the printf program must print again byte for byte. The game fails
above FLOOR_LIMIT times the printf program, or TIMING_LIMIT times cat.
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import threading
import time

CHUNKS = 40
PROMPT = b"\nPress Enter to quit..."
ARRIVAL = b"wanders into the room."
# After the first chunk the game idles this long, so that the spawner has
# its first attempt and (three times in four) a goblin is there to attack.
FIRST_PAUSE_SECONDS = 5.5

# Late chunks may cost this much more per command than early ones, and the
# game may grow by this much once the box is full, before the run fails.
TIME_GROWTH_ALLOWED = 1.5
MEMORY_GROWTH_ALLOWED_KB = 512

# The game against cat writing the same bytes (docs/benchmarks.md has
# today's ratio): room for a busy machine, yet well below what writing
# every piece of output on its own costs.
TIMING_LIMIT = 20
TIMING_RUNS = 5
EMPTY_LINES = 10_000_000
EMPTY_LINES_LIMIT_SECONDS = 4.0
# The game against the printf program, in processor time, which a machine
# with every core busy leaves as it is (docs/benchmarks.md has today's
# ratios: 1.02 to 1.14 on Debian 12, quiet or busy; up to 1.40 for health
# on Debian 13, whose C library prints faster): room for either release,
# yet below what formatting every piece of output costs.
FLOOR_LIMIT = 1.5
FLOOR_RUNS = 7
# Each workload: its name, and how to make its script.
FLOOR_WORKLOADS = [
    ("the soak's mix, 20,000 commands", lambda: commands(20000)),
    ("a mix of 100,000 commands", lambda: commands(100000)),
    ("a mix of 1,000,000 commands", lambda: commands(1000000)),
    ("20,000 health", lambda: ("health" for _ in range(20000))),
]


def commands(count):
    """A fixed mix of every command word but quit, with prefixes, names,
    lines that name nothing, printf conversions and long lines."""
    words = ["health", "hea", "look", "l", "look goblin", "look boots", "look helmet", "inventory",
             "i", "equipment", "e", "swap", "s", "wear boots", "wear other boots", "wear first boots",
             "w b", "remove helmet", "remove", "attack goblin", "a g", "attack", "sit", "stand",
             "help", "h", "xyzzy", "Look", "%s%d%n", "   \t  "]
    long_line = "look " + " ".join(["a mahogany table"] * 40)
    chooser = random.Random(1)
    for _ in range(count):
        roll = chooser.random()
        yield long_line if roll < 0.01 else chooser.choice(words)


def resident_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


class Reader(threading.Thread):
    """Drains the game's standard output, counts it, and notes when the
    answer to each chunk's closing marker line arrives."""

    def __init__(self, stream, pid):
        super().__init__(daemon=True)
        self.stream = stream
        self.pid = pid
        self.total = 0
        self.echoes = 0
        self.goblins = 0
        self.tail = b""
        self.marker = None
        self.arrived = threading.Event()
        self.rss = 0
        self.lock = threading.Lock()

    def expect(self, marker):
        with self.lock:
            self.marker = marker
            self.arrived.clear()
            self.check()

    def check(self):
        if self.marker is not None and self.marker in self.tail:
            self.rss = resident_kb(self.pid)
            # Keep the marker's last byte, the line feed before the next echo.
            self.tail = self.tail[self.tail.index(self.marker) + len(self.marker) - 1:]
            self.marker = None
            self.arrived.set()

    def run(self):
        while True:
            data = os.read(self.stream.fileno(), 1 << 16)
            if not data:
                break
            with self.lock:
                self.echoes += (self.tail[-1:] + data).count(b"\n>")
                self.goblins += (self.tail[-len(ARRIVAL) + 1:] + data).count(ARRIVAL)
                self.total += len(data)
                self.tail = (self.tail + data)[-4096:]
                self.check()


def best_time(command, input_path, output_path):
    """The shortest of TIMING_RUNS runs of command, in seconds."""
    times = []
    for _ in range(TIMING_RUNS):
        with open(input_path, "rb") as stdin, open(output_path, "wb") as stdout:
            started = time.perf_counter()
            subprocess.run(command, stdin=stdin, stdout=stdout, check=True)
            times.append(time.perf_counter() - started)
    return min(times)


def processor_seconds(command, stdin, stdout):
    """Runs command to its end, and gives the processor time it took, user
    and system: the time it spends waiting for a processor on a busy
    machine is not in it."""
    child = subprocess.Popen(command, stdin=stdin, stdout=stdout)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise subprocess.CalledProcessError(child.returncode, command)
    return usage.ru_utime + usage.ru_stime


def best_times(runs, output_path):
    """The least processor time of FLOOR_RUNS runs of each (command, input
    path), the commands taken in turn in every round, so that a busy spell
    of the machine falls on all of them alike."""
    best = [float("inf")] * len(runs)
    for _ in range(FLOOR_RUNS):
        for i, (command, input_path) in enumerate(runs):
            with open(input_path, "rb") as stdin, open(output_path, "wb") as stdout:
                best[i] = min(best[i], processor_seconds(command, stdin, stdout))
    return best


def timing(program, count):
    if os.environ.get("ASAN_OPTIONS"):
        print("soak --timing: a sanitizer build is not timed")
        return 77

    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, "script")
        game_output = os.path.join(work, "game.out")
        cat_output = os.path.join(work, "cat.out")
        with open(script, "w") as out:
            out.write("\n".join(commands(count)) + "\nquit\n\n")
        game = best_time([program], script, game_output)
        cat = best_time(["cat"], game_output, cat_output)
        ratio = game / cat
        size = os.path.getsize(game_output)
        print(f"line mode, {count} commands, {size} bytes out: {game * 1000:.1f} ms; "
              f"cat of the same output: {cat * 1000:.2f} ms; {ratio:.1f} times as long "
              f"(at most {TIMING_LIMIT})")

        with open(script, "wb") as out:
            out.write(b"\n" * EMPTY_LINES)
        empty = best_time([program], script, game_output)
        print(f"{EMPTY_LINES} empty lines: {empty:.2f} s (at most {EMPTY_LINES_LIMIT_SECONDS} s)")

    failures = []
    if ratio > TIMING_LIMIT:
        failures.append(f"line mode took {ratio:.1f} times as long as cat")
    if empty > EMPTY_LINES_LIMIT_SECONDS:
        failures.append(f"{EMPTY_LINES} empty lines took {empty:.2f} s")
    for failure in failures:
        print("soak --timing: FAILED: " + failure)
    return 1 if failures else 0


def soak(program, count, box_capacity):
    script = list(commands(count))
    chunk_size = max(1, count // CHUNKS)

    game = subprocess.Popen([program, "--line-mode"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    reader = Reader(game.stdout, game.pid)
    reader.start()

    rows = []
    sent = 0
    chunk = 0
    while sent < count:
        lines = script[sent:sent + chunk_size]
        chunk += 1
        # A line that names nothing, so its answer is "What?".
        marker = f"sync {chunk}"
        reader.expect(f">{marker}\r\nWhat?\r\n".encode())
        started = time.perf_counter()
        game.stdin.write(("\n".join(lines) + f"\n{marker}\n").encode())
        game.stdin.flush()
        if not reader.arrived.wait(300):
            print(f"soak: no answer to chunk {chunk} within 300 s")
            game.kill()
            return 1
        seconds = time.perf_counter() - started
        sent += len(lines)
        rows.append((sent, seconds, len(lines), reader.rss, reader.total))
        if chunk == 1:
            time.sleep(FIRST_PAUSE_SECONDS)

    game.stdin.write(b"quit\n\n")
    game.stdin.close()
    code = game.wait(60)
    reader.join(10)

    print(f"{'commands':>9} {'us/command':>11} {'RSS KB':>8} {'output bytes':>13}")
    for sent, seconds, lines, rss, total in rows:
        print(f"{sent:>9} {seconds / lines * 1e6:>11.1f} {rss:>8} {total:>13}")

    print(f"goblins that wandered in: {reader.goblins}")
    failures = []
    if code != 0:
        failures.append(f"the game ended with code {code}")
    if not reader.tail.endswith(PROMPT):
        failures.append("the game did not end with its closing prompt")
    # Every command, marker and the quit was echoed: nothing was dropped.
    expected_echoes = count + chunk + 1
    if reader.echoes != expected_echoes:
        failures.append(f"{reader.echoes} lines echoed, {expected_echoes} sent")

    # The box's store holds up to twice its capacity before it moves its
    # text back to the front, so it is at its largest once the output has
    # passed that much.
    capped = [i for i, row in enumerate(rows) if row[4] > 2 * box_capacity]
    if not capped or capped[0] > len(rows) // 2:
        failures.append("the output did not pass twice the box's capacity in the first half of the run")
    else:
        # From the first chunk after the box has filled (and its store has
        # grown to its largest), memory must stay where it is.
        steady = rows[capped[0] + 1:]
        first_rss = steady[0][3]
        peak_rss = max(row[3] for row in steady)
        full = next(row[0] for row in rows if row[4] > box_capacity)
        print(f"box full by {full} commands, its store at its largest by {rows[capped[0]][0]}; "
              f"resident memory from then on {first_rss} KB, at most {peak_rss} KB, "
              f"at the end {rows[-1][3]} KB")
        if peak_rss - first_rss > MEMORY_GROWTH_ALLOWED_KB:
            failures.append(f"resident memory grew by {peak_rss - first_rss} KB once the box was full")

    # The first chunk pays for start-up; compare the next quarter with the last.
    per_command = [seconds / lines for _, seconds, lines, _, _ in rows]
    quarter = max(1, len(per_command) // 4)
    early = statistics.median(per_command[1:1 + quarter])
    late = statistics.median(per_command[-quarter:])
    print(f"time per command: early {early * 1e6:.1f} us, late {late * 1e6:.1f} us, "
          f"late/early {late / early:.2f}")
    if late > early * TIME_GROWTH_ALLOWED:
        failures.append(f"a command takes {late / early:.2f} times as long late in the run as early")

    for failure in failures:
        print("soak: FAILED: " + failure)
    if not failures:
        print(f"soak: {count} commands, all answered, memory flat, time per command flat")
    return 1 if failures else 0


def same_files(a, b):
    with open(a, "rb") as first, open(b, "rb") as second:
        while True:
            x = first.read(1 << 20)
            if x != second.read(1 << 20):
                return False
            if not x:
                return True


def floor_timing(program, floor):
    if os.environ.get("ASAN_OPTIONS"):
        print("soak --timing --floor: a sanitizer build is not timed")
        return 77
    failures = []
    print(f"{'workload':34} {'bytes out':>11} {'game':>9} {'printf':>9} {'cat':>8} "
          f"{'game/printf':>11} {'game/cat':>8}")
    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, "script")
        game_output = os.path.join(work, "game.out")
        copy = os.path.join(work, "copy.out")
        for name, lines in FLOOR_WORKLOADS:
            with open(script, "w") as out:
                out.write("\n".join(lines()) + "\nquit\n\n")
            with open(script, "rb") as stdin, open(game_output, "wb") as stdout:
                subprocess.run([program], stdin=stdin, stdout=stdout, check=True)
            with open(game_output, "rb") as stdin, open(copy, "wb") as stdout:
                subprocess.run([floor], stdin=stdin, stdout=stdout, check=True)
            if not same_files(game_output, copy):
                failures.append(f"{name}: the printf program's output is not the game's")
                continue
            game, printed, cat = best_times([([program], script), ([floor], game_output), (["cat"], game_output)],
                                            copy)
            size = os.path.getsize(game_output)
            print(f"{name:34} {size:>11,} {game * 1000:>6.1f} ms {printed * 1000:>6.1f} ms {cat * 1000:>5.1f} ms "
                  f"{game / printed:>11.2f} {game / cat:>8.1f}")
            if game > printed * FLOOR_LIMIT:
                failures.append(f"{name}: {game / printed:.2f} times the printf program (at most {FLOOR_LIMIT})")
            if game > cat * TIMING_LIMIT:
                failures.append(f"{name}: {game / cat:.1f} times cat (at most {TIMING_LIMIT})")
    for failure in failures:
        print("soak --timing --floor: FAILED: " + failure)
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description="A long game through line mode, or its timing against cat.")
    parser.add_argument("program")
    parser.add_argument("--commands", type=int, default=20000)
    parser.add_argument("--timing", action="store_true")
    parser.add_argument("--floor", metavar="PRINTF_PROGRAM")
    parser.add_argument("--box-capacity", type=int)
    arguments = parser.parse_args()
    if arguments.timing and arguments.floor:
        return floor_timing(arguments.program, arguments.floor)
    if arguments.timing:
        return timing(arguments.program, arguments.commands)
    if not arguments.box_capacity:
        parser.error("the soak needs --box-capacity")
    return soak(arguments.program, arguments.commands, arguments.box_capacity)


if __name__ == "__main__":
    sys.exit(main())
