#include "box_store.h"

#include <cstring>

#include "platform.h"

std::string_view box_store_text(const Box_Store& store)
{
    return std::string_view(store.buffer).substr(store.head);
}

size_t box_store_append(Box_Store& store, const char* text, size_t length)
{
    size_t dropped = 0;
    if (length > BOX_CAPACITY) {
        // Only the newest part of an oversized text can be shown at all.
        dropped += store.buffer.size() - store.head + (length - BOX_CAPACITY);
        store.buffer.clear();
        store.head = 0;
        text += length - BOX_CAPACITY;
        length = BOX_CAPACITY;
    }
    // Drop whole lines, oldest first, until the new text fits.
    while (store.buffer.size() - store.head + length > BOX_CAPACITY) {
        size_t line_end = store.buffer.find('\n', store.head);
        size_t new_head = line_end == std::string::npos ? store.buffer.size() : line_end + 1;
        dropped += new_head - store.head;
        store.head = new_head;
    }
    // Dropping only moves the head; the dead front is reclaimed once it
    // outweighs the live text, so each character is moved O(1) times.
    if (store.head > BOX_CAPACITY) {
        store.buffer.erase(0, store.head);
        store.head = 0;
    }
    store.buffer.append(text, length);
    return dropped;
}
