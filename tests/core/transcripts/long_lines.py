#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# The long_lines transcript's script, made rather than kept: lines at, just past and far past the longest an entered line keeps.
import sys

LONGEST = 16383  # the most characters of an entered line the game keeps

lines = [
    b"## lines of 16383 bytes are taken whole; longer ones are cut after 16383 and the rest of the line"
    b" is dropped, never played as the next line",
    # The longest line, of words: its echo breaks at a blank every line.
    b"sit" + b" abcdefghi" * 1638,
    # The same words after a longer command word, and " quit": seven bytes
    # too long, cut inside the last word, and the quit never played.
    b"stand" + b" abcdefghi" * 1638 + b" quit",
    # One word of the longest line and one more, with a carriage return
    # after each: the first is a line's "\r\n", the second is past the cut.
    b"y" * LONGEST + b"\r",
    b"y" * (LONGEST + 1) + b"\r",
    # Far too long, and a command after the cut.
    b"z" * 70000 + b"quit",
    b"h",
]
assert len(lines[1]) == LONGEST and len(lines[2]) == LONGEST + 7
sys.stdout.buffer.write(b"\n".join(lines) + b"\n")
