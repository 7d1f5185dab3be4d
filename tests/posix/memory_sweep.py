#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
"""Both Linux ways to play with little memory: a sweep of address-space limits.

    memory_sweep.py PROGRAM [--from KB] [--to KB] [--step KB]

At every limit (ulimit -v, 6 MB to 10 MB in steps of 64 KB unless told
otherwise) the game is played twice, 1,400 looks, "health" and "quit" and
Enter at the closing prompt: in line mode from a pipe, and at a terminal (a
pseudo-terminal of the test's own), where the window is drawn. Neither may
die by a signal (an uncaught exception aborts, exit 134), whatever the
limit. Wherever line mode plays the game through, exit 0 with every echo,
the terminal must too: exit 0, and every echo shown in the session's text
at the end or a failure report, no report of a layer said twice.

Skips (exit 77) under the sanitizers, which cannot run with a limit on the
address space.
"""

import argparse
import collections
import concurrent.futures
import os
import pty
import re
import resource
import select
import signal
import subprocess
import sys
import termios
import time

# Enough that the output box grows past half its capacity (it then takes
# room for the rest at once), and the input history holds every other one.
COMMANDS = [command for number in range(700) for command in (b"look", b"look %d" % number)] + [b"health", b"quit"]
ECHOES = collections.Counter(b">" + command + b"\r" for command in COMMANDS)
INTRODUCTION = b"Obvious exits: none"
PROMPT = b"Press Enter to quit..."
REPORT = re.compile(rb"Description:  ([^\r\n]*)\r?\n   File:  ([^\r\n]*)")
# A run that takes longer has hung.
RUN_SECONDS = 20


def limit_memory(kilobytes):
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (kilobytes * 1024, kilobytes * 1024))
    return limit


def line_mode(program, kilobytes):
    script = b"".join(command + b"\n" for command in COMMANDS) + b"\n"
    try:
        run = subprocess.run([program], input=script, capture_output=True, timeout=RUN_SECONDS,
                             preexec_fn=limit_memory(kilobytes))
    except subprocess.TimeoutExpired:
        return None, b"", b""
    return run.returncode, run.stdout, run.stderr


class Terminal:
    """The game at a pseudo-terminal, read as it writes."""

    def __init__(self, program, kilobytes):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            # The terminal's own echo of what is typed ahead would mix with
            # the game's output when it plays line by line.
            modes = termios.tcgetattr(0)
            modes[3] &= ~termios.ECHO
            termios.tcsetattr(0, termios.TCSANOW, modes)
            limit_memory(kilobytes)()
            os.environ["TERM"] = "xterm"
            os.environ["LC_ALL"] = "C.UTF-8"
            os.execv(program, [program])
        self.output = b""
        self.deadline = time.monotonic() + RUN_SECONDS
        self.ended = False

    def read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        if data:
            self.output += data
        else:
            self.ended = True

    def wait_for(self, text, after=0, also=None):
        """True once text (or also) comes after the offset given; False at the end of output or on time."""
        while text not in self.output[after:] and (also is None or also not in self.output[after:]):
            if self.ended or time.monotonic() > self.deadline:
                return False
            self.read(0.05)
        return True

    def type(self, data):
        """Types data, reading what the game writes meanwhile."""
        os.set_blocking(self.fd, False)
        while data and not self.ended and time.monotonic() < self.deadline:
            try:
                data = data[os.write(self.fd, data):]
            except BlockingIOError:
                pass
            except OSError:
                break
            self.read(0 if data else 0.01)
        os.set_blocking(self.fd, True)

    def finish(self):
        # The closing prompt throws away what was typed before it reads, so
        # an Enter that came too soon is typed again.
        typed = time.monotonic()
        while not self.ended and time.monotonic() < self.deadline:
            self.read(0.05)
            if PROMPT in self.output and time.monotonic() - typed > 0.5:
                self.type(b"\r")
                typed = time.monotonic()
        if not self.ended:
            os.kill(self.pid, signal.SIGKILL)
        _, status = os.waitpid(self.pid, 0)
        os.close(self.fd)
        hung = not self.ended
        return None if hung else status


def terminal(program, kilobytes):
    game = Terminal(program, kilobytes)
    # Typed once the window has the terminal; without memory for the world
    # there is no introduction, only reports.
    if game.wait_for(INTRODUCTION, also=b"Error!"):
        game.type(b"".join(command + b"\r" for command in COMMANDS))
        if game.wait_for(PROMPT):
            game.type(b"\r")
    status = game.finish()
    return status, game.output


def missing_echoes(output):
    return sum(max(0, count - output.count(echo)) for echo, count in ECHOES.items())


def describe(status):
    if status is None:
        return "no end within %d s" % RUN_SECONDS
    if os.WIFSIGNALED(status):
        return "killed by signal %d" % os.WTERMSIG(status)
    return "exit %d" % os.WEXITSTATUS(status)


def check(program, kilobytes):
    faults = []
    code, stdout, stderr = line_mode(program, kilobytes)
    if code is None:
        faults.append("line mode: no end within %d s" % RUN_SECONDS)
    elif code < 0:
        faults.append("line mode: killed by signal %d" % -code)
    line_mode_plays = code == 0 and not missing_echoes(stdout)

    status, shown = terminal(program, kilobytes)
    if status is None or os.WIFSIGNALED(status):
        faults.append("terminal: " + describe(status))
    elif line_mode_plays:
        if os.WEXITSTATUS(status) != 0:
            faults.append("terminal: %s where line mode plays" % describe(status))
        reports = REPORT.findall(shown)
        # The game reports each record it could not make; a layer says
        # each of its failures once.
        layer_reports = [report for report in reports if report[1].startswith(b"src/platform/")]
        if len(layer_reports) != len(set(layer_reports)):
            faults.append("terminal: a report said twice: %r" % layer_reports)
        missing = missing_echoes(shown)
        if missing and not reports:
            faults.append("terminal: %d echoes not shown, and no report says why" % missing)
    return kilobytes, line_mode_plays, faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--from", dest="first", type=int, default=6 * 1024)
    parser.add_argument("--to", dest="last", type=int, default=10 * 1024)
    parser.add_argument("--step", type=int, default=64)
    parser.add_argument("--verbose", action="store_true")
    arguments = parser.parse_args()
    if os.environ.get("ASAN_OPTIONS"):
        print("the sanitizers cannot run with a limit on the address space")
        return 77

    limits = range(arguments.first, arguments.last + 1, arguments.step)
    failed = False
    plays_from = None
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for kilobytes, line_mode_plays, faults in pool.map(lambda kb: check(arguments.program, kb), limits):
            if line_mode_plays and plays_from is None:
                plays_from = kilobytes
            for fault in faults:
                print("%d KB: %s" % (kilobytes, fault))
                failed = True
            if arguments.verbose:
                print("%d KB: line mode %s" % (kilobytes, "plays" if line_mode_plays else "does not play"))
    print("line mode plays from %s KB; %d limits from %d to %d KB" %
          (plays_from, len(limits), arguments.first, arguments.last))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
