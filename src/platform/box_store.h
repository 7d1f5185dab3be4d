// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The output box's text as the Linux layers, the Windows layer's shadow copy
// and the tests keep it: the text the box shows, at most BOX_CAPACITY
// characters, the oldest whole lines dropped to make room. Appending costs
// the same however full the box is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct Box_Store {
    std::string buffer;             // the text lives at buffer[head..]
    size_t head = 0;                // characters at the front already dropped
    bool allocation_failed = false; // reported once, the first time
};

// Appends text and returns how many characters were dropped from the front
// of the box to keep it within BOX_CAPACITY. When memory for the text runs
// out, the box keeps what it already holds and as much of the new text as
// fits, reports the failure once with error and goes on.
size_t box_store_append(Box_Store& store, const char* text, size_t length);

std::string_view box_store_text(const Box_Store& store);
