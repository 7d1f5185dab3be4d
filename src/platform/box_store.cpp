// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The output box's text with its cap: appends, and whole lines dropped from the front.
#include "platform/box_store.h"

#include <cstring>
#include <new>

#include "error.h"
#include "platform/platform.h"

std::string_view box_store_text(const Box_Store& store)
{
    return std::string_view(store.buffer).substr(store.head);
}

std::string_view box_store_pending(const Box_Store& store)
{
    return std::string_view(store.buffer).substr(store.head > store.shown_end ? store.head : store.shown_end);
}

void box_store_scroll(Box_Store& store, uint32_t lines)
{
    store.changes.scroll_lines = lines;
    store.changes.scroll_owed = true;
}

void box_store_shown(Box_Store& store)
{
    store.shown_end = store.buffer.size();
    uint32_t scroll_lines = store.changes.scroll_lines;
    store.changes = Box_Changes();
    store.changes.scroll_lines = scroll_lines;
}

namespace {

// Gives back the dead front of the buffer; what the window shows ends
// that much nearer the start, or, where the drop has passed it, at the start.
void reclaim_front(Box_Store& store)
{
    store.shown_end = store.shown_end > store.head ? store.shown_end - store.head : 0;
    store.buffer.erase(0, store.head);
    store.head = 0;
}

} // namespace

size_t box_store_append(Box_Store& store, const char* text, size_t length)
{
    size_t dropped = 0;
    if (length > BOX_CAPACITY) {
        // Only the newest part of an oversized text can be shown at all.
        dropped += store.buffer.size() - store.head + (length - BOX_CAPACITY);
        store.buffer.clear();
        store.head = 0;
        store.shown_end = 0;
        store.changes.rewrite = true;
        text += length - BOX_CAPACITY;
        length = BOX_CAPACITY;
    }
    // Drop whole lines, oldest first, until the new text fits.
    while (store.buffer.size() - store.head + length > BOX_CAPACITY) {
        size_t line_end = store.buffer.find('\n', store.head);
        size_t new_head = line_end == std::string::npos ? store.buffer.size() : line_end + 1;
        // A window is cut by whole lines of what it shows; a cut that goes
        // further leaves it nothing to cut by.
        if (line_end != std::string::npos && new_head <= store.shown_end)
            ++store.changes.dropped_lines;
        else
            store.changes.rewrite = true;
        dropped += new_head - store.head;
        store.head = new_head;
    }
    // Dropping only moves the head; the dead front is reclaimed once it
    // outweighs the live text, so each character is moved O(1) times.
    if (store.head > BOX_CAPACITY)
        reclaim_front(store);
    store.changes.dropped_characters += dropped;
    try {
        // Room for the most the store ever holds (a dead front up to one
        // box, the box, a text), taken the first time the box fills, so a
        // full box never asks for memory again.
        if (store.buffer.size() - store.head + length > BOX_CAPACITY / 2 &&
            store.buffer.capacity() < 2 * BOX_CAPACITY + 1)
            store.buffer.reserve(2 * BOX_CAPACITY + 1);
        store.buffer.append(text, length);
    } catch (const std::bad_alloc&) {
        // Without memory to grow, the dead front is the only room there is;
        // giving it back needs none. What still does not fit is lost.
        reclaim_front(store);
        size_t room = store.buffer.capacity() - store.buffer.size();
        store.buffer.append(text, length < room ? length : room);
        if (!store.allocation_failed) {
            store.allocation_failed = true;
            error("Failed to allocate memory for the output box's text.", "src/platform/box_store", __LINE__);
        }
    }
    return dropped;
}
