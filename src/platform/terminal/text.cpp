// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Text as the terminal shows it: characters decoded into cells, lines broken into rows.
#include <cwchar>

#include "platform/terminal/terminal.h"

namespace terminal_window {

Glyph decode_glyph(std::string_view text, size_t at)
{
    unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
        if (byte == '\t')
            return {TAB_GLYPH, 1, 1};
        if (byte == '\r')
            return {0, 1, 0}; // the first half of a line break
        if (byte < 0x20 || byte == 0x7f)
            return {L'?', 1, 1};
        return {static_cast<wchar_t>(byte), 1, 1};
    }
    mbstate_t state{};
    wchar_t wide = 0;
    size_t taken = mbrtowc(&wide, text.data() + at, text.size() - at, &state);
    if (taken != static_cast<size_t>(-1) && taken != static_cast<size_t>(-2) && taken != 0) {
        int width = wcwidth(wide);
        if (width > 0)
            return {wide, static_cast<uint8_t>(taken), static_cast<int8_t>(width)};
        if (width == 0)
            return {0, static_cast<uint8_t>(taken), 0};
        return {L'?', static_cast<uint8_t>(taken), 1};
    }
    // Not in the terminal's encoding. The game's own texts come from the
    // Windows code page, whose upper half is Latin-1 but for a few signs.
    wchar_t latin = byte >= 0xa0 ? static_cast<wchar_t>(byte) : L'?';
    if (wcwidth(latin) != 1)
        latin = L'?';
    return {latin, 1, 1};
}

int glyph_columns(const Glyph& glyph, int column)
{
    return glyph.shown == TAB_GLYPH ? TAB_STOP - column % TAB_STOP : glyph.width;
}

int text_columns(std::string_view text, size_t from, size_t to)
{
    int columns = 0;
    std::string_view part = text.substr(0, to);
    for (size_t at = from; at < to;) {
        Glyph glyph = decode_glyph(part, at);
        columns += glyph_columns(glyph, columns);
        at += glyph.length;
    }
    return columns;
}

void wrap_line(std::string_view text, uint64_t base, size_t from, size_t to, int width, std::deque<Row>& rows)
{
    std::string_view line = text.substr(0, to);
    size_t row_start = from;
    size_t after_blank = std::string_view::npos; // where a soft break would begin the next row
    int column = 0;
    size_t at = from;
    while (at < to) {
        Glyph glyph = decode_glyph(line, at);
        int columns = glyph_columns(glyph, column);
        if (columns == 0) {
            at += glyph.length;
            continue;
        }
        if (glyph.shown == L' ' || glyph.shown == TAB_GLYPH) {
            column += columns;
            at += glyph.length;
            after_blank = at;
            continue;
        }
        if (column > 0 && column + columns > width) {
            if (after_blank != std::string_view::npos && after_blank > row_start) {
                rows.push_back({base + row_start, base + after_blank});
                row_start = after_blank;
                // What follows the blank holds no tab, so it measures alike
                // at the start of the new row.
                column = text_columns(line, row_start, at);
            } else {
                rows.push_back({base + row_start, base + at});
                row_start = at;
                column = 0;
            }
            after_blank = std::string_view::npos;
            continue;
        }
        column += columns;
        at += glyph.length;
    }
    rows.push_back({base + row_start, base + to});
}

std::wstring row_cells(std::string_view text, size_t from, size_t to, int width)
{
    std::string_view row = text.substr(0, to);
    std::wstring cells;
    int column = 0;
    for (size_t at = from; at < to;) {
        Glyph glyph = decode_glyph(row, at);
        at += glyph.length;
        int columns = glyph_columns(glyph, column);
        if (columns == 0)
            continue;
        if (column + columns > width)
            break;
        if (glyph.shown == TAB_GLYPH)
            cells.append(static_cast<size_t>(columns), L' ');
        else
            cells.push_back(glyph.shown);
        column += columns;
    }
    return cells;
}

} // namespace terminal_window
