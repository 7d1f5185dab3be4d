#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
"""Line mode while nobody types: standard input open and silent.

    idle.py PROGRAM                          the quiet stretch: wake-ups and arrivals
    idle.py PROGRAM --attempts RAND_CLOCK    a minute of the spawner's attempts

Idle, the game waits for input or for the spawner's next attempt, which is
due every 5 s: over a quiet stretch it may wake at most WAKEUP_LIMIT times a
second (voluntary context switches in /proc/PID/status), and a goblin that
wanders in must come within 50 ms of its attempt's due time.

With --attempts the game runs ATTEMPTS x 5 s idle with RAND_CLOCK (the
library rand_clock.cpp builds) loaded, which notes the moment of every
random draw, and the game draws once per attempt: attempt k must come
within ATTEMPT_SLACK of k x 5 s after the game's clock started. The excess
of each attempt over its interval is dropped, so a game that woke late for
one would carry that lateness into every later one. The sanitizers' runtime
refuses a library loaded ahead of it: that run is skipped (exit 77).
"""

import argparse
import os
import select
import subprocess
import sys
import tempfile
import time

WAKEUP_LIMIT = 2
ATTEMPT_INTERVAL = 5.0
ATTEMPTS = 12
ATTEMPT_SLACK = 0.005
ARRIVAL_LATENESS_LIMIT = 0.05
INTRODUCTION_END = b"Obvious exits: none\r\n"
ARRIVAL = b"wanders into the room."


def switches(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


class Idle_Game:
    """The game with its input open and silent; its output read as it
    comes, each piece with the moment it came."""

    def __init__(self, program, environment=None):
        self.game = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     env=environment)
        self.received = b""
        self.started = None  # when the introduction came: the game's clock starts just before
        self.arrivals = []

    def read_for(self, seconds, at=None, note=None):
        """Reads for seconds after the introduction; note(pid) is called
        at each second of the list at, counted from the introduction."""
        waiting = list(at or [])
        end = None
        while end is None or time.monotonic() < end:
            timeout = 0.005 if end is not None else 10.0
            if select.select([self.game.stdout], [], [], timeout)[0]:
                piece = os.read(self.game.stdout.fileno(), 65536)
                now = time.monotonic()
                if not piece:
                    return False
                before = self.received.count(ARRIVAL)
                self.received += piece
                if self.started is None and INTRODUCTION_END in self.received:
                    self.started = now
                    end = now + seconds
                for _ in range(self.received.count(ARRIVAL) - before):
                    self.arrivals.append(now - self.started)
            elif end is None:
                return False
            while waiting and self.started is not None and time.monotonic() >= self.started + waiting[0]:
                note(self.game.pid)
                waiting.pop(0)
        return True

    def end(self):
        self.game.stdin.write(b"quit\n\n")
        self.game.stdin.close()
        self.game.stdout.read()
        return self.game.wait(10)


def quiet_stretch(program):
    failures = []
    game = Idle_Game(program)
    counts = []
    if not game.read_for(12.5, at=[2.0, 12.0], note=lambda pid: counts.append(switches(pid))):
        failures.append("the game's output ended before the quiet stretch did")
    code = game.end()
    if code != 0:
        failures.append(f"the game ended with code {code}")
    if len(counts) != 2:
        failures.append("the quiet stretch was not measured")
    else:
        rate = (counts[1] - counts[0]) / 10.0
        print(f"idle wake-ups: {rate:.1f} a second (at most {WAKEUP_LIMIT})")
        if rate > WAKEUP_LIMIT:
            failures.append(f"{rate:.1f} wake-ups a second")
    # Attempt k is due k intervals after the game's clock started.
    for when in game.arrivals:
        attempt = round(when / ATTEMPT_INTERVAL)
        late = when - attempt * ATTEMPT_INTERVAL
        print(f"a goblin arrived at {when:.3f} s: attempt {attempt}, {late * 1000:.1f} ms after its due time")
        if attempt < 1 or not -0.005 <= late <= ARRIVAL_LATENESS_LIMIT:
            failures.append(f"a goblin arrived at {when:.3f} s, off the due time of attempt {attempt}")
    if not game.arrivals:
        print("no goblin arrived (each attempt fails one time in four): their timing not checked")
    return failures


def attempts(program, library):
    if os.environ.get("ASAN_OPTIONS"):
        print("idle --attempts: not under the sanitizers")
        return None
    failures = []
    with tempfile.TemporaryDirectory() as work:
        draws = os.path.join(work, "draws")
        environment = dict(os.environ, KARVOSK_RAND_LOG=draws, LD_PRELOAD=library)
        game = Idle_Game(program, environment)
        counts = []
        seconds = ATTEMPTS * ATTEMPT_INTERVAL + 0.5
        if not game.read_for(seconds, at=[1.0, seconds - 0.25], note=lambda pid: counts.append(switches(pid))):
            failures.append("the game's output ended before the minute did")
        code = game.end()
        if code != 0:
            failures.append(f"the game ended with code {code}")
        try:
            with open(draws) as log:
                notes = [line.split() for line in log]
            moments = [float(moment) for what, moment in notes if what == "attempt"]
        except OSError:
            moments = []
    if len(counts) == 2:
        rate = (counts[1] - counts[0]) / (seconds - 1.25)
        print(f"idle wake-ups over the minute: {rate:.2f} a second (at most {WAKEUP_LIMIT})")
        if rate > WAKEUP_LIMIT:
            failures.append(f"{rate:.2f} wake-ups a second")
    # The draw of the closing pass, after quit, is not an attempt of the minute.
    moments = moments[:ATTEMPTS]
    if len(moments) < ATTEMPTS:
        failures.append(f"{len(moments)} attempts came in the minute, {ATTEMPTS} were due")
    worst = 0.0
    for k, moment in enumerate(moments, start=1):
        off = moment - game.started - k * ATTEMPT_INTERVAL
        worst = max(worst, abs(off))
        print(f"attempt {k:2} came {off * 1000:+.2f} ms from {k * ATTEMPT_INTERVAL:.0f} s")
        if abs(off) > ATTEMPT_SLACK:
            failures.append(f"attempt {k} came {off * 1000:+.2f} ms from its due time")
    print(f"the farthest attempt from its due time: {worst * 1000:.2f} ms (at most {ATTEMPT_SLACK * 1000:.0f} ms)")
    return failures


def main():
    parser = argparse.ArgumentParser(description="Line mode left idle.")
    parser.add_argument("program")
    parser.add_argument("--attempts", metavar="RAND_CLOCK")
    arguments = parser.parse_args()
    if arguments.attempts:
        failures = attempts(arguments.program, arguments.attempts)
        if failures is None:
            return 77
    else:
        failures = quiet_stretch(arguments.program)
    for failure in failures:
        print("line mode idle: FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
