// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The console routine as it stood before its fast paths, kept word for word
// (its counters its own) so that the differential test can play the same
// random calls through both and compare every call each makes of the layer.
#include "output_reference.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace reference {

uint32_t current_column = 0;
int32_t num_lines = 0;

namespace {

constexpr uint32_t LINE_WIDTH = 100;
constexpr size_t FORMATTED_SIZE = 16384;

void write_both(Output_Box* box, const char* text, size_t length)
{
    platform->box_append(box, text, length);
    platform->console_write(text, length);
}

// The count is signed, but after 2^31 breaks it must go on in step rather
// than overflow: counted as unsigned, it is the same bits the scroll reads.
void count_line_break()
{
    num_lines = static_cast<int32_t>(static_cast<uint32_t>(num_lines) + 1u);
}

void scroll_box(Output_Box* box)
{
    platform->box_scroll(box, static_cast<uint32_t>(num_lines));
}

bool is_break_character(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// The text of one call, at most FORMATTED_SIZE - 1 characters as vsnprintf
// would give it, measured once. Most calls write a constant or a lone "%s",
// and many more join "%s" pieces: those are taken as they stand or joined
// here, which costs a fraction of formatting them. formatted is where a
// text that needs it is put together; text may point elsewhere.
struct Call_Text {
    const char* text;
    size_t length;
};

// Joins a format whose every conversion is a plain "%s" into formatted, cut
// where vsnprintf would cut it. False for any other format, and for a null
// argument, whose printing is the runtime library's business; arguments
// must then be started afresh.
bool join_pieces(char* formatted, const char* format, va_list arguments, size_t* length)
{
    size_t used = 0;
    // Formats are short: a plain loop beats a library call per piece.
    for (const char* at = format; *at != '\0'; ++at) {
        if (*at != '%') {
            if (used < FORMATTED_SIZE - 1)
                formatted[used++] = *at;
            continue;
        }
        const char* piece = at[1] == 's' ? va_arg(arguments, const char*) : nullptr;
        if (!piece)
            return false;
        size_t piece_length = strnlen(piece, FORMATTED_SIZE - 1 - used);
        memcpy(formatted + used, piece, piece_length);
        used += piece_length;
        ++at;
    }
    formatted[used] = '\0';
    *length = used;
    return true;
}

// The text of a call that needs no formatting, taking its arguments from
// the start; a null text when it does need it.
Call_Text text_as_it_stands(char* formatted, const char* format, va_list arguments)
{
    const char* percent = format;
    while (*percent != '\0' && *percent != '%')
        ++percent;
    if (*percent == '\0') {
        size_t length = static_cast<size_t>(percent - format);
        return {format, length < FORMATTED_SIZE ? length : FORMATTED_SIZE - 1};
    }
    if (percent == format && format[1] == 's' && format[2] == '\0') {
        const char* text = va_arg(arguments, const char*);
        return {text, text ? strnlen(text, FORMATTED_SIZE - 1) : 0};
    }
    size_t length = 0;
    if (join_pieces(formatted, format, arguments, &length))
        return {formatted, length};
    return {nullptr, 0};
}

Call_Text formatted_text(char* formatted, const char* format, va_list arguments)
{
    int result = vsnprintf(formatted, FORMATTED_SIZE, format, arguments);
    if (result < 0) {
        formatted[0] = '\0';
        return {formatted, 0};
    }
    // The result counts what did not fit as well.
    size_t length = static_cast<size_t>(result);
    return {formatted, length < FORMATTED_SIZE ? length : FORMATTED_SIZE - 1};
}

} // namespace

void output(Output_Box* box, const char* format, ...)
{
    char formatted[FORMATTED_SIZE];
    va_list arguments;
    va_start(arguments, format);
    Call_Text call = text_as_it_stands(formatted, format, arguments);
    va_end(arguments);
    if (!call.text) {
        va_start(arguments, format);
        call = formatted_text(formatted, format, arguments);
        va_end(arguments);
    }

    // The capital changes the text, so a text taken as it stands is copied first.
    if (current_column == 0 && call.text[0] >= 'a' && call.text[0] <= 'z') {
        if (call.text != formatted) {
            memcpy(formatted, call.text, call.length);
            formatted[call.length] = '\0';
            call.text = formatted;
        }
        // cppcheck-suppress unreadVariable ; read through call.text
        formatted[0] = static_cast<char>(formatted[0] - 'a' + 'A');
    }

    const char* rest = call.text;
    const char* end = call.text + call.length;
    uint32_t start_column = current_column;

    // Line feeds that fall inside the line are honoured as they stand.
    // The limit is unsigned on purpose: past column 100 any line feed counts.
    for (;;) {
        size_t newline_limit = LINE_WIDTH - start_column;
        size_t searched = static_cast<size_t>(end - rest);
        if (searched > newline_limit)
            searched = newline_limit;
        const char* line_feed =
            searched > 0 ? static_cast<const char*>(memchr(rest, '\n', searched)) : nullptr;
        if (!line_feed)
            break;
        size_t through_line_feed = static_cast<size_t>(line_feed - rest) + 1;
        write_both(box, rest, through_line_feed);
        count_line_break();
        scroll_box(box);
        rest += through_line_feed;
        start_column = 0;
    }

    size_t rest_length = static_cast<size_t>(end - rest);
    current_column = start_column + static_cast<uint32_t>(rest_length);
    if (current_column <= LINE_WIDTH) {
        if (current_column == 0)
            return;
        write_both(box, rest, rest_length);
        scroll_box(box);
        return;
    }

    // Too long for the line: break it at the last blank, tab or line feed
    // that keeps the line short of column 100.
    for (;;) {
        int32_t index = 99 - static_cast<int32_t>(start_column);
        while (index >= 0 && !is_break_character(rest[index]))
            --index;

        if (index < 0) {
            // Nowhere to break: start a new line and write the text whole.
            write_both(box, "\r\n", 2);
            write_both(box, rest, rest_length);
            count_line_break();
            scroll_box(box);
            if (rest_length <= LINE_WIDTH)
                current_column = static_cast<uint32_t>(rest_length);
            return;
        }

        size_t kept = static_cast<size_t>(index);
        platform->box_append(box, rest, kept);
        platform->box_append(box, "\r\n", 2);
        platform->console_write(rest, kept);
        platform->console_write("\n", 1);
        count_line_break();
        scroll_box(box);

        current_column = static_cast<uint32_t>(rest_length - kept - 1);
        rest += kept;
        rest_length -= kept;
        // Counted, not ended by a NUL: a text taken as it stands may go on
        // past the cut.
        while (rest_length > 0 && (*rest == ' ' || *rest == '\t' || *rest == '\n' || *rest == '\r')) {
            ++rest;
            --rest_length;
        }
        start_column = 0;

        if (rest_length < LINE_WIDTH) {
            write_both(box, rest, rest_length);
            scroll_box(box);
            return;
        }
    }
}

} // namespace reference
