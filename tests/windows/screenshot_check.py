#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
"""Checks a screenshot of the game's window (its X window, which Wine makes
the size of the window less its frame and caption, so the client edge of
WS_EX_CLIENTEDGE is its outer 2 pixels): the output box and the input box
stand where the window layer puts them, the input box has its border, and
the output box's text runs in 7-pixel columns.

usage: screenshot_check.py IMAGE.gray WIDTH HEIGHT
where IMAGE.gray is 8-bit grey, one byte a pixel (ImageMagick: gray:FILE).
The box must show the room's introduction in its first lines.
"""
import sys

CLIENT_EDGE = 2
OUTPUT_BOX = (10, 10, 770, 310)  # x, y, width, height in the client area
INPUT_BOX = (10, 330, 765, 18)
COLUMN = 7
# The second line of the introduction: 99 characters, "A large" to "in the".
SECOND_LINE_CHARACTERS = 99

failures = 0


def check(good, what):
    global failures
    if not good:
        failures += 1
    print(("ok   " if good else "FAIL ") + what)


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    data = open(path, "rb").read()
    if len(data) != width * height:
        print("FAIL the image is not %dx%d grey" % (width, height))
        return 1

    def pixel(x, y):
        return data[y * width + x]

    background = pixel(width // 2, height - CLIENT_EDGE - 2)

    def bounds(top, bottom):
        """The smallest box around every pixel of rows top..bottom-1 (inside
        the client edge) that differs from the window's background."""
        xs, ys = [], []
        for y in range(top, bottom):
            for x in range(CLIENT_EDGE, width - CLIENT_EDGE):
                if pixel(x, y) != background:
                    xs.append(x)
                    ys.append(y)
        if not xs:
            return None
        return (min(xs) - CLIENT_EDGE, min(ys) - CLIENT_EDGE, max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)

    split = CLIENT_EDGE + (OUTPUT_BOX[1] + OUTPUT_BOX[3] + INPUT_BOX[1]) // 2
    found = bounds(CLIENT_EDGE, split)
    check(found == OUTPUT_BOX, "the output box covers %s of the client area (found %s)" % (OUTPUT_BOX, found))
    found = bounds(split, height - CLIENT_EDGE)
    check(found == INPUT_BOX, "the input box covers %s of the client area (found %s)" % (INPUT_BOX, found))

    x0, y0, w, h = (v + CLIENT_EDGE if i < 2 else v for i, v in enumerate(INPUT_BOX))
    border = all(pixel(x, y0) < background and pixel(x, y0 + h - 1) < background for x in range(x0, x0 + w)) and \
        all(pixel(x0, y) < background and pixel(x0 + w - 1, y) < background for y in range(y0, y0 + h))
    check(border, "the input box has a border all round")

    # Text rows of the output box: bands of rows holding dark pixels.
    bx, by, bw, bh = (v + CLIENT_EDGE if i < 2 else v for i, v in enumerate(OUTPUT_BOX))
    text_right = bx + bw - 20  # short of the scroll bar
    bands, inside = [], False
    for y in range(by, by + bh):
        dark = [x for x in range(bx, text_right) if pixel(x, y) < 128]
        if dark and not inside:
            bands.append([y, y, min(dark), max(dark)])
        elif dark:
            band = bands[-1]
            band[1], band[2], band[3] = y, min(band[2], min(dark)), max(band[3], max(dark))
        inside = bool(dark)
    check(len(bands) >= 4, "the output box shows lines of text (%d found)" % len(bands))
    if len(bands) >= 2:
        extent = bands[1][3] - bands[1][2] + 1
        # The glyphs of a line of n 7-pixel cells span a little less than n * 7.
        full = SECOND_LINE_CHARACTERS * COLUMN
        check(full - COLUMN < extent <= full,
              "a line of %d characters spans %d pixels: 7-pixel columns" % (SECOND_LINE_CHARACTERS, extent))
        pitch = bands[2][0] - bands[1][0] if len(bands) >= 3 else 0
        check(13 <= pitch <= 16, "lines are %d pixels apart (the font is 14 high)" % pitch)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
