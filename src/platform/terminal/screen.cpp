// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The screen: the layout, the title line, the two boxes with their frames and scrollbar, the message box.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/terminal/terminal.h"

#include "platform/terminal/curses_wide.h"

namespace terminal_window {

namespace {

// A frame of height rows by width columns, with the sides asked for; where
// a side is left out, the edges run on to the frame's edge.
void draw_frame(int top, int left, int height, int width, bool left_side, bool right_side, attr_t attributes)
{
    int bottom = top + height - 1;
    int right = left + width - 1;
    int from = left_side ? left + 1 : left;
    // The horizontal runs lie between the corners. With left 0 and width 80, both sides give
    // columns 1 to 78, and no sides give 0 to 79.
    int to = right_side ? right - 1 : right;
    mvwhline(stdscr, top, from, ACS_HLINE | attributes, to - from + 1);
    mvwhline(stdscr, bottom, from, ACS_HLINE | attributes, to - from + 1);
    if (left_side) {
        mvwaddch(stdscr, top, left, ACS_ULCORNER | attributes);
        mvwvline(stdscr, top + 1, left, ACS_VLINE | attributes, height - 2);
        mvwaddch(stdscr, bottom, left, ACS_LLCORNER | attributes);
    }
    if (right_side) {
        mvwaddch(stdscr, top, right, ACS_URCORNER | attributes);
        mvwvline(stdscr, top + 1, right, ACS_VLINE | attributes, height - 2);
        mvwaddch(stdscr, bottom, right, ACS_LRCORNER | attributes);
    }
}

// A box's frame across the screen, with the sides the layout keeps.
void draw_box_frame(int top, int height, const Layout& layout, attr_t attributes)
{
    draw_frame(top, 0, height, COLS, layout.left_side, layout.right_side, attributes);
}

// One cell of the scrollbar. The thumb is solid and the trough light, so
// the thumb reads as the thing that moves; a terminal that cannot show
// those characters gets the thumb in reverse video on the line-drawing
// checkerboard.
void draw_scrollbar_cell(int row, int column, bool thumb, attr_t attributes, bool utf8)
{
    if (utf8) {
        wchar_t cell[] = {thumb ? L'\u2588' : L'\u2591', L'\0'};
        wattr_on(stdscr, attributes, nullptr);
        mvwaddnwstr(stdscr, row, column, cell, 1);
        wattr_off(stdscr, attributes, nullptr);
    } else if (thumb) {
        mvwaddch(stdscr, row, column, ' ' | A_REVERSE | attributes);
    } else {
        mvwaddch(stdscr, row, column, ACS_CKBOARD | attributes);
    }
}

void draw_label(int row, int column, const char* text, int room, attr_t attributes)
{
    // A negative count would make curses write the whole string, so a label without room has to
    // stop here.
    if (room <= 0)
        return;
    wattr_on(stdscr, attributes, nullptr);
    mvwaddnstr(stdscr, row, column, text, room);
    wattr_off(stdscr, attributes, nullptr);
}

// Lines of plain text broken at the width, one row each from the top.
void draw_wrapped(std::string_view text, int top, int left, int width, int most_rows)
{
    // The base and start are both 0, so the rows' positions index straight into text.
    std::deque<Row> rows;
    wrap_line(text, 0, 0, text.size(), width, rows);
    int row = 0;
    for (const Row& shown : rows) {
        if (row >= most_rows)
            break;
        std::wstring cells =
            row_cells(text, static_cast<size_t>(shown.start), static_cast<size_t>(shown.end), width);
        mvwaddnwstr(stdscr, top + row++, left, cells.c_str(), static_cast<int>(cells.size()));
    }
}

void finish_frame(bool repaint)
{
    // Whatever else reached the terminal is drawn over too.
    if (repaint)
        clearok(curscr, TRUE);
    wnoutrefresh(stdscr);
    doupdate();
}

void draw_too_small(bool repaint)
{
    mvwaddnstr(stdscr, 0, 0, "Karvosk", COLS);
    char notice[96];
    snprintf(notice, sizeof notice, "(the terminal is too small: it needs %d columns and %d rows)",
             LEAST_COLUMNS, LEAST_ROWS);
    if (LINES > 1)
        draw_wrapped(notice, 1, 0, COLS, LINES - 1);
    curs_set(0);
    finish_frame(repaint);
}

void draw_output_box(const Layout& layout, Output_Rows& box, Focus focus, bool utf8)
{
    size_t height = static_cast<size_t>(layout.output_height);
    if (box.wrap_width != layout.output_width)
        rows_rewrap(box, layout.output_width, height);
    if (box.at_end || box.top > rows_last_top(box, height))
        box.top = rows_last_top(box, height);
    box.at_end = box.top == rows_last_top(box, height);

    attr_t frame = focus != FOCUS_INPUT ? A_BOLD : A_NORMAL;
    int frame_height = layout.output_height + 2;
    draw_box_frame(layout.output_top, frame_height, layout, frame);
    std::string_view text = box_store_text(box.store);
    for (int i = 0; i < layout.output_height; ++i) {
        size_t row = box.top + static_cast<size_t>(i);
        if (row >= box.rows.size())
            break;
        const Row& shown = box.rows[row];
        std::wstring cells = row_cells(text, static_cast<size_t>(shown.start - box.dropped),
                                       static_cast<size_t>(shown.end - box.dropped), layout.output_width);
        mvwaddnwstr(stdscr, layout.output_top + 1 + i, layout.text_left, cells.c_str(),
                    static_cast<int>(cells.size()));
    }
    size_t total = box.rows.size();
    if (total > height) {
        // The scrollbar's length is the view's height down the right side,
        // or the screen's width along the upper edge; the thumb's share of
        // it is the view's share of the text.
        size_t length = layout.scrollbar == SCROLLBAR_RIGHT ? height : static_cast<size_t>(COLS);
        size_t thumb = length * height / total;
        if (thumb < 1)
            thumb = 1;
        size_t thumb_at = box.top * (length - thumb) / (total - height);
        for (size_t i = 0; i < length; ++i) {
            bool in_thumb = i >= thumb_at && i < thumb_at + thumb;
            if (layout.scrollbar == SCROLLBAR_RIGHT)
                draw_scrollbar_cell(layout.output_top + 1 + static_cast<int>(i), COLS - 1, in_thumb, frame,
                                    utf8);
            else
                draw_scrollbar_cell(layout.output_top, static_cast<int>(i), in_thumb, frame, utf8);
        }
        char mark[64];
        snprintf(mark, sizeof mark, " %zu-%zu/%zu ", box.top + 1, box.top + height, total);
        int mark_length = static_cast<int>(strlen(mark));
        draw_label(layout.output_top + frame_height - 1, COLS - 2 - mark_length, mark, mark_length, frame);
    }
    if (focus != FOCUS_INPUT) {
        // Leave the position mark its place at the right.
        static const char* const hints[] = {
            " Arrows, PgUp, PgDn, Home, End scroll; any other key: back to typing ",
            " Arrows, PgUp, PgDn scroll; a key: back ",
            " scrolling ",
        };
        for (const char* scrolling : hints) {
            int length = static_cast<int>(strlen(scrolling));
            if (length <= COLS - 20) {
                draw_label(layout.output_top + frame_height - 1, 2, scrolling, length, frame);
                break;
            }
        }
    }
}

// After the terminal has narrowed, a line may be wider than the box; it is
// then shown around the cursor.
void draw_input_box(const Layout& layout, const Input_Line& input, Focus focus)
{
    attr_t frame = focus == FOCUS_INPUT ? A_BOLD : A_NORMAL;
    draw_box_frame(layout.input_row - 1, 3, layout, frame);
    const std::string& text = input.text;
    int room = layout.input_width - 1;
    size_t first = 0;
    while (first < input.cursor && text_columns(text, first, input.cursor) > room)
        first += decode_glyph(text, first).length;
    std::wstring shown;
    int columns = 0;
    for (size_t at = first; at < text.size();) {
        Glyph glyph = decode_glyph(text, at);
        at += glyph.length;
        if (glyph.width <= 0)
            continue;
        if (columns + glyph.width > layout.input_width)
            break;
        shown.push_back(glyph.shown);
        columns += glyph.width;
    }
    mvwaddnwstr(stdscr, layout.input_row, layout.text_left, shown.c_str(), static_cast<int>(shown.size()));
    if (focus == FOCUS_INPUT) {
        wmove(stdscr, layout.input_row, layout.text_left + text_columns(text, first, input.cursor));
        curs_set(1);
    } else {
        curs_set(0);
    }
}

} // namespace

void draw_screen(const Window_View& view)
{
    werase(stdscr);
    const Layout& layout = view.layout;
    if (!layout.fits) {
        draw_too_small(view.repaint);
        return;
    }

    wattr_on(stdscr, A_REVERSE, nullptr);
    mvwhline(stdscr, 0, 0, ' ', COLS);
    mvwaddstr(stdscr, 0, 1, "Karvosk");
    static const char hint[] = "Tab: scroll  Esc: quit ";
    int hint_length = static_cast<int>(sizeof hint - 1);
    if (COLS >= 1 + 7 + 2 + hint_length)
        mvwaddstr(stdscr, 0, COLS - hint_length, hint);
    wattr_off(stdscr, A_REVERSE, nullptr);

    draw_output_box(layout, view.box, view.focus, view.utf8);
    draw_input_box(layout, view.input, view.focus);
    finish_frame(view.repaint);
}

void draw_message_box(const char* text)
{
    static const char caption[] = " Error ";
    static const char button[] = "[ OK ]";
    int most = COLS - 6;
    if (most < 1)
        most = 1;

    // The report's own lines, wrapped where the terminal is narrower.
    std::string plain;
    for (const char* c = text; *c; ++c)
        if (*c != '\r')
            plain.push_back(*c);
    std::deque<Row> rows;
    size_t at = 0;
    for (;;) {
        size_t line_feed = plain.find('\n', at);
        size_t end = line_feed == std::string::npos ? plain.size() : line_feed;
        wrap_line(plain, 0, at, end, most, rows);
        if (line_feed == std::string::npos)
            break;
        at = line_feed + 1;
    }
    while (rows.size() > 1 && rows.back().start == rows.back().end)
        rows.pop_back();

    std::vector<std::wstring> lines;
    int inner = static_cast<int>(std::max(sizeof button, sizeof caption) - 1);
    for (const Row& row : rows) {
        size_t from = static_cast<size_t>(row.start);
        size_t to = static_cast<size_t>(row.end);
        lines.push_back(row_cells(plain, from, to, most));
        int width = text_columns(plain, from, to);
        if (width > inner)
            inner = width;
    }
    if (inner > most)
        inner = most;
    int width = inner + 4;
    if (width > COLS)
        width = COLS;
    int shown = static_cast<int>(lines.size());
    if (shown > LINES - 4)
        shown = LINES - 4 > 0 ? LINES - 4 : 0;
    int height = shown + 4;
    if (height > LINES)
        height = LINES;
    int top = (LINES - height) / 2;
    int left = (COLS - width) / 2;

    for (int row = 0; row < height; ++row)
        mvwhline(stdscr, top + row, left, ' ', width);
    if (height >= 2 && width >= 2)
        draw_frame(top, left, height, width, true, true, A_BOLD);
    int caption_length = static_cast<int>(sizeof caption - 1);
    draw_label(top, left + (width - caption_length) / 2, caption, width - 2, A_BOLD);
    for (int i = 0; i < shown; ++i)
        mvwaddnwstr(stdscr, top + 1 + i, left + 2, lines[static_cast<size_t>(i)].c_str(),
                    static_cast<int>(lines[static_cast<size_t>(i)].size()));
    int button_length = static_cast<int>(sizeof button - 1);
    if (height >= 4)
        draw_label(top + height - 2, left + (width - button_length) / 2, button, width - 2, A_REVERSE);
    curs_set(0);
    wnoutrefresh(stdscr);
    doupdate();
}

} // namespace terminal_window
