// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The input box's line: editing in place, moves by character and by word, and the history of lines entered.
#include <cstring>

#include "platform/terminal/terminal.h"

namespace terminal_window {

namespace {

size_t next_start(const std::string& text, size_t at)
{
    return at < text.size() ? at + decode_glyph(text, at).length : at;
}

size_t previous_start(const std::string& text, size_t at)
{
    size_t start = 0;
    for (size_t i = 0; i < at;) {
        start = i;
        i = next_start(text, i);
    }
    return start;
}

bool blank_at(const std::string& text, size_t at)
{
    return text[at] == ' ' || text[at] == '\t';
}

// A byte that is no character on its own (one of a character cut short,
// say) is kept as typed, and may then join the bytes beside it into one
// character: typed before a stray continuation byte, or once what stood
// between them is deleted. The cursor that fell inside that character
// moves on to its end.
void settle_cursor(Input_Line& line)
{
    size_t at = 0;
    while (at < line.cursor)
        at = next_start(line.text, at);
    line.cursor = at;
}

void show(Input_Line& line, const std::string& text)
{
    line.text = text;
    line.cursor = text.size();
}

// A C1 control, as a character or as a byte that stands alone, would act
// on a terminal that reads 8-bit controls when the line is shown again, as
// a C0 control would; the box takes none of them.
bool c1_control(const char* bytes, size_t length)
{
    auto first = static_cast<unsigned char>(bytes[0]);
    if (first >= 0x80 && first <= 0x9f)
        return true;
    return length == 2 && first == 0xc2 && static_cast<unsigned char>(bytes[1]) <= 0x9f;
}

} // namespace

void line_insert(Input_Line& line, const char* bytes, size_t length, int capacity)
{
    if (length == 0 || c1_control(bytes, length))
        return;
    std::string_view typed(bytes, length);
    int width = decode_glyph(typed, 0).width;
    if (width <= 0)
        return;
    // No character takes more columns than it has bytes but a tab, so a
    // line with no tab is measured only when it may be too wide.
    bool fits = line.text.size() + static_cast<size_t>(width) <= static_cast<size_t>(capacity) &&
                line.text.find('\t') == std::string::npos;
    if (!fits && text_columns(line.text, 0, line.text.size()) + width > capacity)
        return;
    line.text.insert(line.cursor, bytes, length);
    line.cursor += length;
    settle_cursor(line);
}

void line_paste(Input_Line& line, std::string_view text, int capacity)
{
    for (size_t at = 0; at < text.size();) {
        Glyph glyph = decode_glyph(text, at);
        const char* bytes = text.data() + at;
        at += glyph.length;
        auto first = static_cast<unsigned char>(bytes[0]);
        if (first < 0x20 || first == 0x7f || c1_control(bytes, glyph.length) || glyph.width <= 0)
            continue;
        size_t before = line.text.size();
        line_insert(line, bytes, glyph.length, capacity);
        if (line.text.size() == before)
            return; // the box shows no more
    }
}

void line_backspace(Input_Line& line)
{
    if (line.cursor == 0)
        return;
    size_t start = previous_start(line.text, line.cursor);
    line.text.erase(start, line.cursor - start);
    line.cursor = start;
    settle_cursor(line);
}

void line_delete(Input_Line& line)
{
    line.text.erase(line.cursor, next_start(line.text, line.cursor) - line.cursor);
    settle_cursor(line);
}

void line_left(Input_Line& line)
{
    line.cursor = previous_start(line.text, line.cursor);
}

void line_right(Input_Line& line)
{
    line.cursor = next_start(line.text, line.cursor);
}

void line_home(Input_Line& line)
{
    line.cursor = 0;
}

void line_end(Input_Line& line)
{
    line.cursor = line.text.size();
}

void line_word_left(Input_Line& line)
{
    size_t at = line.cursor;
    while (at > 0 && blank_at(line.text, at - 1))
        --at;
    while (at > 0 && !blank_at(line.text, at - 1))
        --at;
    line.cursor = at;
}

void line_word_right(Input_Line& line)
{
    size_t at = line.cursor;
    while (at < line.text.size() && !blank_at(line.text, at))
        ++at;
    while (at < line.text.size() && blank_at(line.text, at))
        ++at;
    line.cursor = at;
}

void line_delete_word(Input_Line& line)
{
    size_t end = line.cursor;
    line_word_left(line);
    line.text.erase(line.cursor, end - line.cursor);
}

void line_kill_to_start(Input_Line& line)
{
    line.text.erase(0, line.cursor);
    line.cursor = 0;
}

void line_kill_to_end(Input_Line& line)
{
    line.text.erase(line.cursor);
}

void line_recall(Input_Line& line, int step)
{
    if (step < 0 && line.recalled > 0) {
        if (line.recalled == line.history.size())
            line.draft = line.text;
        --line.recalled;
        show(line, line.history[line.recalled]);
    } else if (step > 0 && line.recalled < line.history.size()) {
        ++line.recalled;
        show(line, line.recalled == line.history.size() ? line.draft : line.history[line.recalled]);
    }
}

void line_remember(Input_Line& line)
{
    if (!line.text.empty() && (line.history.empty() || line.history.back() != line.text)) {
        line.history.push_back(line.text);
        if (line.history.size() > HISTORY_LIMIT)
            line.history.pop_front();
    }
    line.recalled = line.history.size();
    line.draft.clear();
}

void line_clear(Input_Line& line)
{
    line.text.clear();
    line.cursor = 0;
}

size_t line_copy(const Input_Line& line, char* buffer, size_t size)
{
    if (size == 0)
        return 0;
    size_t length = 0;
    while (length < line.text.size()) {
        size_t next = next_start(line.text, length);
        if (next > size - 1)
            break;
        length = next;
    }
    memcpy(buffer, line.text.data(), length);
    buffer[length] = '\0';
    return length;
}

} // namespace terminal_window
