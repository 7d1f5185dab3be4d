// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Line mode's input: the bytes read from standard input, split into the
// lines the game takes one at a time. Fixed buffers, nothing allocated, so
// input can never fail for want of memory.
#pragma once

#include <cstddef>

#include "platform/platform.h"

// The most bytes one read may bring in.
constexpr size_t SPLITTER_READ_SIZE = 65536;

struct Line_Splitter {
    // A line keeps at most INPUT_CAPACITY + 1 bytes (room for the '\r' of
    // a "\r\n" that ends a full line); reads only come once every whole
    // line has been taken, so one unfinished line and one read always fit.
    char data[INPUT_CAPACITY + 2 + SPLITTER_READ_SIZE];
    size_t start;              // the first byte not yet taken
    size_t end;                // one past the last byte kept
    size_t scanned;            // data[start..scanned) is known to hold no line feed
    size_t line_length;        // bytes kept of the unfinished last line
    unsigned char bom_matched; // bytes of a byte order mark held back so far
    bool bom_decided;          // the start of the input has been looked at
    bool ended;                // the end of input has been seen
};

void splitter_reset(Line_Splitter& input);

// How many bytes may be accepted now, at most SPLITTER_READ_SIZE: all of
// them once every whole line has been taken.
size_t splitter_room(Line_Splitter& input);

// Adds bytes read from standard input (at most splitter_room of them;
// any beyond are dropped). The rest of a line longer than a line keeps is
// dropped as it arrives, so it never piles up and never becomes the next
// line; a UTF-8 byte order mark at the very start of input is dropped.
void splitter_accept(Line_Splitter& input, const char* bytes, size_t count);

// The end of input: an unfinished last line then counts as a line.
void splitter_end(Line_Splitter& input);

// Takes the next whole line into line (at most size - 1 bytes and a NUL):
// without its line feed and a '\r' before it, cut at its first NUL and to
// INPUT_CAPACITY. Returns false when no whole line is there yet.
bool splitter_take_line(Line_Splitter& input, char* line, size_t size, size_t* length);

// Takes the next single byte, whatever it is; -1 when none is there.
int splitter_take_byte(Line_Splitter& input);
