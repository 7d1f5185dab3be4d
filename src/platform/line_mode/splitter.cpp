// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Line mode's input splitting: accepting what was read, taking lines.
#include "platform/line_mode/splitter.h"

#include <cstring>

namespace {

constexpr size_t LINE_KEEP = INPUT_CAPACITY + 1;
const unsigned char byte_order_mark[3] = {0xEF, 0xBB, 0xBF};

// Keeps bytes that arrived after the start of input was decided.
void keep(Line_Splitter& input, const char* bytes, size_t count)
{
    size_t capacity = sizeof input.data;
    while (count > 0) {
        const char* line_feed = static_cast<const char*>(memchr(bytes, '\n', count));
        size_t segment = line_feed ? static_cast<size_t>(line_feed - bytes) : count;
        size_t room = LINE_KEEP - input.line_length;
        size_t kept = segment < room ? segment : room;
        if (kept > capacity - input.end)
            kept = capacity - input.end;
        memcpy(input.data + input.end, bytes, kept);
        input.end += kept;
        input.line_length += kept;
        if (line_feed) {
            if (input.end < capacity)
                input.data[input.end++] = '\n';
            input.line_length = 0;
            ++segment;
        }
        bytes += segment;
        count -= segment;
    }
}

// Moves what has not been taken to the front. Done only when a read needs
// the room, and then at most one unfinished line moves.
void compact(Line_Splitter& input)
{
    if (input.start == 0)
        return;
    size_t left = input.end - input.start;
    memmove(input.data, input.data + input.start, left);
    input.scanned -= input.start;
    input.end = left;
    input.start = 0;
}

void taken_up_to(Line_Splitter& input, size_t next)
{
    input.start = next;
    input.scanned = next;
    if (input.start == input.end) {
        // Everything taken: start over at the front, for free.
        input.start = input.end = input.scanned = 0;
    }
}

} // namespace

void splitter_reset(Line_Splitter& input)
{
    input.start = input.end = input.scanned = 0;
    input.line_length = 0;
    input.bom_matched = 0;
    input.bom_decided = false;
    input.ended = false;
}

size_t splitter_room(Line_Splitter& input)
{
    size_t free_space = sizeof input.data - input.end;
    if (free_space < SPLITTER_READ_SIZE) {
        compact(input);
        free_space = sizeof input.data - input.end;
    }
    return free_space < SPLITTER_READ_SIZE ? free_space : SPLITTER_READ_SIZE;
}

void splitter_accept(Line_Splitter& input, const char* bytes, size_t count)
{
    // A script saved by an editor that marks UTF-8 must not lose its first
    // command to three bytes nobody typed. The mark may arrive split over
    // reads, so its bytes are held until the first byte that differs.
    while (!input.bom_decided && count > 0) {
        if (static_cast<unsigned char>(bytes[0]) == byte_order_mark[input.bom_matched]) {
            ++bytes;
            --count;
            if (++input.bom_matched == sizeof byte_order_mark) {
                input.bom_matched = 0;
                input.bom_decided = true;
            }
            continue;
        }
        input.bom_decided = true;
        keep(input, reinterpret_cast<const char*>(byte_order_mark), input.bom_matched);
        input.bom_matched = 0;
    }
    keep(input, bytes, count);
}

void splitter_end(Line_Splitter& input)
{
    if (!input.bom_decided) {
        input.bom_decided = true;
        keep(input, reinterpret_cast<const char*>(byte_order_mark), input.bom_matched);
        input.bom_matched = 0;
    }
    input.ended = true;
}

bool splitter_take_line(Line_Splitter& input, char* line, size_t size, size_t* length)
{
    if (input.start == input.end)
        return false;
    const char* from = input.data + input.start;
    const char* line_feed =
        static_cast<const char*>(memchr(input.data + input.scanned, '\n', input.end - input.scanned));
    if (!line_feed) {
        input.scanned = input.end;
        if (!input.ended)
            return false;
    }
    size_t consumed = line_feed ? static_cast<size_t>(line_feed - from) + 1 : input.end - input.start;
    size_t line_length = line_feed ? consumed - 1 : consumed;
    if (line_length > 0 && from[line_length - 1] == '\r')
        --line_length;
    line_length = strnlen(from, line_length);
    if (line_length > INPUT_CAPACITY)
        line_length = INPUT_CAPACITY;
    if (size == 0) {
        line_length = 0;
    } else {
        if (line_length > size - 1)
            line_length = size - 1;
        memcpy(line, from, line_length);
        line[line_length] = '\0';
    }
    if (length)
        *length = line_length;
    taken_up_to(input, input.start + consumed);
    return true;
}

int splitter_take_byte(Line_Splitter& input)
{
    if (input.start == input.end)
        return -1;
    unsigned char byte = static_cast<unsigned char>(input.data[input.start]);
    taken_up_to(input, input.start + 1);
    return byte;
}
