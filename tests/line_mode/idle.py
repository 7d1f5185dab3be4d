#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
"""Line mode while nobody types: standard input open and silent.

    idle.py PROGRAM

Idle, the game waits for input or for the spawner's next attempt, which is
due every 5 s: over a quiet stretch it may wake at most WAKEUP_LIMIT times a
second (voluntary context switches in /proc/PID/status), and a goblin that
wanders in must come within 50 ms of its attempt's due time. The attempts
timed to the millisecond, with the game's cores busy, are
tests/spawn_timing.py's.
"""

import argparse
import os
import select
import subprocess
import sys
import time

WAKEUP_LIMIT = 0.5
ATTEMPT_INTERVAL = 5.0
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
        print(f"idle wake-ups: {rate:.2f} a second (at most {WAKEUP_LIMIT})")
        if rate > WAKEUP_LIMIT:
            failures.append(f"{rate:.1f} wake-ups a second")
    # Attempt k is due k intervals after the game's clock started.
    for when in game.arrivals:
        attempt = round(when / ATTEMPT_INTERVAL)
        late = when - attempt * ATTEMPT_INTERVAL
        print(f"a goblin arrived at {when:.3f} s: attempt {attempt}, {late * 1000:.1f} ms after its due time")
        # The clock's start is taken as this script reads the introduction,
        # which a busy machine may delay: an arrival may seem early by as
        # much. The attempts on the game's own clock are spawn_timing.py's.
        if attempt < 1 or not -ARRIVAL_LATENESS_LIMIT <= late <= ARRIVAL_LATENESS_LIMIT:
            failures.append(f"a goblin arrived at {when:.3f} s, off the due time of attempt {attempt}")
    if not game.arrivals:
        print("no goblin arrived (each attempt fails one time in four): their timing not checked")
    return failures


def main():
    parser = argparse.ArgumentParser(description="Line mode left idle.")
    parser.add_argument("program")
    arguments = parser.parse_args()
    failures = quiet_stretch(arguments.program)
    for failure in failures:
        print("line mode idle: FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
