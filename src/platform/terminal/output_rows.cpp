// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The output box's rows at the screen's width: text added, the dropped front followed, rewrapped on resize, scrolled.
#include "platform/terminal/terminal.h"

namespace terminal_window {

size_t rows_last_top(const Output_Rows& box, size_t height)
{
    return box.rows.size() > height ? box.rows.size() - height : 0;
}

namespace {

// Re-wraps the last line, which the new text may have changed, and every
// whole line after it.
void rewrap_open_line(Output_Rows& box)
{
    box.rows.erase(box.rows.begin() + static_cast<std::ptrdiff_t>(box.open_row), box.rows.end());
    std::string_view text = box_store_text(box.store);
    size_t at = static_cast<size_t>(box.open_start - box.dropped);
    for (;;) {
        size_t line_feed = text.find('\n', at);
        if (line_feed == std::string_view::npos)
            break;
        wrap_line(text, box.dropped, at, line_feed, box.wrap_width, box.rows);
        at = line_feed + 1;
    }
    box.open_start = box.dropped + at;
    box.open_row = box.rows.size();
    // An empty last line is where the next text will go; it takes no row
    // until it has some.
    if (at < text.size())
        wrap_line(text, box.dropped, at, text.size(), box.wrap_width, box.rows);
}

} // namespace

void rows_rewrap(Output_Rows& box, int width, size_t height)
{
    uint64_t anchor = !box.at_end && box.top < box.rows.size() ? box.rows[box.top].start : 0;
    box.wrap_width = width > 1 ? width : 1;
    box.rows.clear();
    box.open_start = box.dropped;
    box.open_row = 0;
    rewrap_open_line(box);
    if (box.at_end) {
        box.top = rows_last_top(box, height);
        return;
    }
    // Keep the first text shown in view, wherever its row now falls.
    size_t row = 0;
    while (row + 1 < box.rows.size() && box.rows[row + 1].start <= anchor)
        ++row;
    box.top = row;
}

void rows_add_text(Output_Rows& box, const char* text, size_t length, size_t height)
{
    size_t dropped = box_store_append(box.store, text, length);
    if (dropped > 0) {
        box.dropped += dropped;
        while (!box.rows.empty() && box.rows.front().start < box.dropped) {
            box.rows.pop_front();
            if (box.open_row > 0)
                --box.open_row;
            if (box.top > 0)
                --box.top;
        }
        if (box.open_start < box.dropped) {
            // The cut went through the last line: wrap what is left anew.
            box.rows.clear();
            box.open_start = box.dropped;
            box.open_row = 0;
        }
    }
    rewrap_open_line(box);
    if (box.at_end)
        box.top = rows_last_top(box, height);
}

void rows_scroll_by(Output_Rows& box, long rows, size_t height)
{
    long top = static_cast<long>(box.top) + rows;
    long last = static_cast<long>(rows_last_top(box, height));
    if (top > last)
        top = last;
    if (top < 0)
        top = 0;
    box.top = static_cast<size_t>(top);
    box.at_end = box.top == rows_last_top(box, height);
}

void rows_follow_end(Output_Rows& box, size_t height)
{
    box.at_end = true;
    box.top = rows_last_top(box, height);
}

} // namespace terminal_window
