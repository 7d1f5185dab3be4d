// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The output box's text as every layer with a box keeps it: the text the box
// shows, at most BOX_CAPACITY characters, the oldest whole lines dropped to
// make room, and what changed since a window last showed it. Appending costs
// the same however full the box is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What a window that shows the box has yet to be told, since the layer last
// brought it up to date (box_store_shown). The text appended meanwhile is
// box_store_pending's.
struct Box_Changes {
    size_t dropped_characters = 0; // cut from the front of what the window shows
    size_t dropped_lines = 0;      // the same cut in whole lines, for a window that keeps lines
    bool rewrite = false;          // the cut reached past the window's last whole line:
                                   // it needs the whole text anew
    bool scroll_owed = false;      // the box was scrolled since
    uint32_t scroll_lines = 0;     // the line it was last scrolled to, kept from turn to turn
};

struct Box_Store {
    std::string buffer;             // the text lives at buffer[head..]
    size_t head = 0;                // characters at the front already dropped
    size_t shown_end = 0;           // where the text the window shows ends in buffer
    Box_Changes changes;            // since the window last showed the text
    bool allocation_failed = false; // reported once, the first time
};

// Appends text and returns how many characters were dropped from the front
// of the box to keep it within BOX_CAPACITY. When memory for the text runs
// out, the box keeps what it already holds and as much of the new text as
// fits, reports the failure once with error and goes on.
size_t box_store_append(Box_Store& store, const char* text, size_t length);

std::string_view box_store_text(const Box_Store& store);

// The text appended since the window last showed the box, as far as the box
// still holds it: the end of box_store_text, so it ends where the buffer
// does, at a NUL.
std::string_view box_store_pending(const Box_Store& store);

// Notes the line the box is to be scrolled to, for the window to be told
// with the rest.
void box_store_scroll(Box_Store& store, uint32_t lines);

// The window now shows the box's text, and has been scrolled: the change
// list starts afresh.
void box_store_shown(Box_Store& store);
