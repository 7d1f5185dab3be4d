// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Hooks in the test program's own operator new and delete (defined in
// allocation_watch.cpp, which a test program links to use them). Every record the game allocates (it uses the nothrow
// form) starts out filled with a junk pattern, so a field that a creation
// function forgets to set shows; a chosen nothrow allocation can be made to
// fail, and so can the throwing ones that the containers make, which are
// also counted; and the pointers released while a watch is on are kept in
// order, with markers noted in between.
#pragma once

#include <cstddef>
#include <vector>

namespace allocation_watch {

// The nth nothrow allocation from now (1: the next one) returns null;
// 0 cancels a failure still pending.
void fail_nothrow_allocation(int nth);

// The same for the throwing operator new that std::string and the other
// containers use: from the nth allocation from now on, each one throws
// std::bad_alloc (only the nth when just_one), until this is called with 0.
void fail_allocation(int nth, bool just_one = false);

// The throwing allocations (those of the containers) made since
// count_allocations() was last called: how many, their bytes, the largest.
struct Allocations {
    size_t count = 0;
    size_t bytes = 0;
    size_t largest = 0;
};
void count_allocations();
Allocations allocations();

// Keeps every pointer released, and every marker noted, until stop().
void start();
std::vector<const void*> stop();
void note(const void* marker);

} // namespace allocation_watch
