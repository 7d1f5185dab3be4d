#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
"""Line mode while nobody types: standard input open and silent.

    idle.py PROGRAM [SECONDS]

The game may wake at most 100 times a second (voluntary context switches
in /proc/PID/status over the quiet stretch), and a goblin that wanders in
must come on time: a spawner attempt is due every 5 s of gathered time,
counted from the previous attempt, and may come at most 50 ms late.
"""

import os
import select
import subprocess
import sys
import time

WAKEUP_LIMIT = 100
ATTEMPT_INTERVAL = 5.0
LATENESS_LIMIT = 0.05
ARRIVAL = b"wanders into the room."


def switches(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


def main():
    program = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 16.0
    started = time.monotonic()
    game = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    arrivals = []
    received = b""
    measure_from = started + 2.0
    measure_to = started + 12.0
    first = last = None
    while time.monotonic() < started + seconds:
        now = time.monotonic()
        if first is None and now >= measure_from:
            first = switches(game.pid)
        if last is None and now >= measure_to:
            last = switches(game.pid)
        ready = select.select([game.stdout], [], [], 0.005)[0]
        if ready:
            piece = os.read(game.stdout.fileno(), 65536)
            if not piece:
                break
            before = received.count(ARRIVAL)
            received += piece
            for _ in range(received.count(ARRIVAL) - before):
                arrivals.append(time.monotonic() - started)
    game.stdin.write(b"quit\n\n")
    game.stdin.close()
    game.stdout.read()
    code = game.wait(10)

    failures = []
    if code != 0:
        failures.append(f"the game ended with code {code}")
    if first is None or last is None:
        failures.append("the quiet stretch was not measured")
    else:
        rate = (last - first) / (measure_to - measure_from)
        print(f"idle wake-ups: {rate:.0f} a second (at most {WAKEUP_LIMIT})")
        if rate > WAKEUP_LIMIT:
            failures.append(f"{rate:.0f} wake-ups a second")
    # Attempt k comes after k intervals, each at most LATENESS_LIMIT late;
    # the game's clock starts a little after the process does.
    for when in arrivals:
        attempt = int(when // ATTEMPT_INTERVAL)
        late = when - attempt * ATTEMPT_INTERVAL
        print(f"a goblin arrived at {when:.3f} s: attempt {attempt}, {late * 1000:.0f} ms after its due time")
        if attempt < 1 or late > LATENESS_LIMIT * attempt + 0.05:
            failures.append(f"a goblin arrived at {when:.3f} s, late for attempt {attempt}")
    if not arrivals:
        print("no goblin arrived (each attempt fails one time in four): their timing not checked")
    for failure in failures:
        print("line mode idle: FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
