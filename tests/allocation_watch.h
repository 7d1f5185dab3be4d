// Hooks in the test program's own operator new and delete (defined in
// test_records.cpp). Every record the game allocates (it uses the nothrow
// form) starts out filled with a junk pattern, so a field that a creation
// function forgets to set shows; a chosen nothrow allocation can be made to
// fail; and the pointers released while a watch is on are kept in order,
// with markers noted in between.
#pragma once

#include <vector>

namespace allocation_watch {

// The nth nothrow allocation from now (1: the next one) returns null;
// 0 cancels a failure still pending.
void fail_nothrow_allocation(int nth);

// Keeps every pointer released, and every marker noted, until stop().
void start();
std::vector<const void*> stop();
void note(const void* marker);

} // namespace allocation_watch
