#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
"""The spawner's attempts on time while other work keeps the game's cores busy.

    spawn_timing.py --list                         the cases, WAY.CASE
    spawn_timing.py PROGRAM RAND_CLOCK WAY CASE    WAY: line_mode or terminal

The game runs idle with RAND_CLOCK (the library tests/rand_clock.cpp builds)
loaded, which notes when the game seeds its random numbers (as it starts)
and when it draws each attempt's roll, on the game's own clock. It and four
busy loops are pinned to the same two cores (the last two the test may use,
or KARVOSK_TIMING_CORES, say "12,13"). Line mode reads a pipe that stays
open and silent; the terminal window is played in a tmux pane.

steady: a minute idle. Attempt k must come within 5 ms of k x 5 s after the
start: the spawner drops the time beyond each interval, so every wake that
ends late makes each attempt after it later. The game may wake at most 0.5
times a second (voluntary context switches in /proc/PID/status).

stop: the game is stopped (SIGSTOP) during its first idle wait and
continued (SIGCONT) once the first attempt has fallen due meanwhile: that
attempt must come within 100 ms of the resume, and the next two every 5 s
from it, within 5 ms.

Skipped (exit 77) without taskset or two cores, without tmux for the
terminal, and under the sanitizers, whose runtime refuses a library loaded
ahead of it.
"""

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

INTERVAL = 5.0
SLACK = 0.005
STEADY_ATTEMPTS = 12
WAKEUP_LIMIT = 0.5
STOP_AT = 1.0  # into the first wait
RESUME_AT = 6.5  # the first attempt was due at 5 s
RESUME_SLACK = 0.1
STOP_ATTEMPTS = 3
BUSY_LOOPS = 4
CASES = ["line_mode.steady", "line_mode.stop", "terminal.steady", "terminal.stop"]


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(77)


def timing_cores():
    chosen = os.environ.get("KARVOSK_TIMING_CORES")
    if chosen:
        return chosen
    cores = sorted(os.sched_getaffinity(0))
    if len(cores) < 2:
        skip("fewer than two cores")
    return f"{cores[-2]},{cores[-1]}"


def switches(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


def child_of(parent):
    """A process whose parent is parent, or None."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == parent:
            return int(entry)
    return None


class Notes:
    """rand_clock's notes: the game's start and its attempts, in seconds
    on the monotonic clock, which time.monotonic() reads too."""

    def __init__(self, path):
        self.path = path

    def read(self):
        start, attempts = None, []
        try:
            with open(self.path) as log:
                for line in log:
                    what, moment = line.split()[:2]
                    if what == "start":
                        start = float(moment)
                    elif what == "attempt":
                        attempts.append(float(moment))
        except (OSError, ValueError):
            pass
        return start, attempts

    def wait_for(self, attempts, limit):
        """Until the start and that many attempts are noted, or limit
        seconds have passed; what is noted then."""
        end = time.monotonic() + limit
        while True:
            start, noted = self.read()
            if start is not None and len(noted) >= attempts:
                return start, noted
            if time.monotonic() >= end:
                return start, noted
            time.sleep(0.02)


class Line_Mode_Game:
    def __init__(self, command, environment):
        # A session of its own, as a game started from a terminal has, and
        # as tmux gives the terminal window's: with the scheduler's
        # autogroups a session's tasks share one place in the queue, which
        # the busy loops and the tests around would otherwise keep taken.
        self.game = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=environment,
                                     start_new_session=True)
        self.pid = self.game.pid

    def keep_reading(self, seconds):
        """Reads what the game writes for that long, so that its output
        never waits for room."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if select.select([self.game.stdout], [], [], max(0.0, end - time.monotonic()))[0]:
                if not os.read(self.game.stdout.fileno(), 65536):
                    time.sleep(max(0.0, end - time.monotonic()))
                    return

    def end(self):
        try:
            os.kill(self.pid, signal.SIGCONT)
            self.game.stdin.write(b"quit\n\n")
            self.game.stdin.close()
        except (OSError, BrokenPipeError):
            pass
        self.game.stdout.read()
        try:
            return self.game.wait(10)
        except subprocess.TimeoutExpired:
            self.game.kill()
            return self.game.wait()


class Terminal_Game:
    def __init__(self, command, environment, work):
        self.socket = os.path.join(work, "tmux")
        assignments = " ".join(f"{name}='{value}'" for name, value in environment.items())
        words = " ".join(f"'{word}'" for word in command)
        # Not the pane's own process but its child: tmux continues a pane's
        # process that a signal stops.
        self.tmux("new-session", "-d", "-x", "120", "-y", "30", f"{assignments} {words}; exit")
        shell = int(self.tmux("display", "-p", "#{pane_pid}").strip())
        self.pid = None
        for _ in range(200):
            self.pid = child_of(shell)
            if self.pid is not None:
                break
            time.sleep(0.05)
        if self.pid is None:
            raise RuntimeError("the game did not start in its pane")

    def tmux(self, *arguments):
        return subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", *arguments], check=False,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout

    def keep_reading(self, seconds):
        time.sleep(max(0.0, seconds))

    def alive(self):
        try:
            os.kill(self.pid, 0)
            return True
        except OSError:
            return False

    def end(self):
        """As a player ends it: Escape, then Enter at the closing prompt."""
        try:
            os.kill(self.pid, signal.SIGCONT)
        except OSError:
            pass
        self.tmux("send-keys", "Escape")
        for _ in range(200):
            if "Press Enter to quit..." in self.tmux("capture-pane", "-p"):
                break
            time.sleep(0.05)
        self.tmux("send-keys", "Enter")
        for _ in range(200):
            if not self.alive():
                break
            time.sleep(0.05)
        else:
            os.kill(self.pid, signal.SIGKILL)
        self.tmux("kill-server")
        return 0


def offsets(start, moments, due):
    """Each attempt against its due moment, printed; the failures."""
    failures = []
    for k, (moment, when) in enumerate(zip(moments, due), start=1):
        off = moment - when
        print(f"attempt {k:2} came {off * 1000:+.2f} ms from its due time, {when - start:.3f} s")
        if abs(off) > SLACK:
            failures.append(f"attempt {k} came {off * 1000:+.2f} ms from its due time")
    return failures


def steady(game, notes):
    failures = []
    start, _ = notes.wait_for(0, 10)
    if start is None:
        return ["the game did not start"]
    time.sleep(max(0.0, start + 1.0 - time.monotonic()))
    before = switches(game.pid)
    measured_from = time.monotonic()
    game.keep_reading(start + STEADY_ATTEMPTS * INTERVAL + 0.25 - time.monotonic())
    after = switches(game.pid)
    rate = (after - before) / (time.monotonic() - measured_from)
    print(f"wake-ups over the minute: {rate:.2f} a second (at most {WAKEUP_LIMIT})")
    if rate > WAKEUP_LIMIT:
        failures.append(f"{rate:.2f} wake-ups a second")
    _, moments = notes.wait_for(STEADY_ATTEMPTS, 1.0)
    moments = moments[:STEADY_ATTEMPTS]
    if len(moments) < STEADY_ATTEMPTS:
        failures.append(f"{len(moments)} attempts came in the minute, {STEADY_ATTEMPTS} were due")
    failures += offsets(start, moments, [start + k * INTERVAL for k in range(1, len(moments) + 1)])
    if moments:
        worst = max(abs(moment - start - k * INTERVAL) for k, moment in enumerate(moments, start=1))
        print(f"the farthest attempt from its due time: {worst * 1000:.2f} ms (at most {SLACK * 1000:.0f} ms)")
    return failures


def stop(game, notes):
    failures = []
    start, _ = notes.wait_for(0, 10)
    if start is None:
        return ["the game did not start"]
    game.keep_reading(start + STOP_AT - time.monotonic())
    os.kill(game.pid, signal.SIGSTOP)
    time.sleep(max(0.0, start + RESUME_AT - time.monotonic()))
    _, before = notes.read()
    resumed = time.monotonic()
    os.kill(game.pid, signal.SIGCONT)
    print(f"stopped at {STOP_AT:.1f} s, continued at {resumed - start:.3f} s")
    if before:
        failures.append(f"{len(before)} attempts came while the game was stopped")
    game.keep_reading(resumed + (STOP_ATTEMPTS - 1) * INTERVAL + 0.25 - time.monotonic())
    _, moments = notes.wait_for(STOP_ATTEMPTS, 1.0)
    for moment in moments:
        print(f"an attempt came {(moment - resumed) * 1000:.2f} ms after the resume")
    if len(moments) < STOP_ATTEMPTS:
        return failures + [f"{len(moments)} attempts came, {STOP_ATTEMPTS} were due"]
    late = moments[0] - resumed
    print(f"the attempt due while stopped came {late * 1000:.2f} ms after the resume "
          f"(at most {RESUME_SLACK * 1000:.0f} ms)")
    if not 0 <= late <= RESUME_SLACK:
        failures.append(f"the attempt due while stopped came {late * 1000:.2f} ms after the resume")
    due = [moments[0] + k * INTERVAL for k in range(STOP_ATTEMPTS)]
    failures += offsets(start, moments[1:STOP_ATTEMPTS], due[1:])
    return failures


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(CASES))
        return 0
    if len(sys.argv) != 5 or f"{sys.argv[3]}.{sys.argv[4]}" not in CASES:
        print(__doc__)
        return 2
    program, library, way, case = sys.argv[1:]
    if os.environ.get("ASAN_OPTIONS"):
        skip("not under the sanitizers")
    if shutil.which("taskset") is None:
        skip("taskset is not installed")
    if way == "terminal" and shutil.which("tmux") is None:
        skip("tmux is not installed")
    cores = timing_cores()
    print(f"the game and {BUSY_LOOPS} busy loops on cores {cores}")
    busy = [subprocess.Popen(["taskset", "-c", cores, "sh", "-c", "while :; do :; done"])
            for _ in range(BUSY_LOOPS)]
    game = None
    try:
        with tempfile.TemporaryDirectory() as work:
            notes = Notes(os.path.join(work, "notes"))
            variables = {"KARVOSK_RAND_LOG": notes.path, "LD_PRELOAD": library, "LC_ALL": "C.UTF-8"}
            command = ["taskset", "-c", cores, program]
            if way == "line_mode":
                game = Line_Mode_Game(command, dict(os.environ, **variables))
            else:
                game = Terminal_Game(command, variables, work)
            failures = steady(game, notes) if case == "steady" else stop(game, notes)
            code = game.end()
            game = None
            if code != 0:
                failures.append(f"the game ended with code {code}")
    finally:
        if game is not None:
            game.end()
        for loop in busy:
            loop.kill()
            loop.wait()
    for failure in failures:
        print(f"{way}.{case}: FAILED: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
