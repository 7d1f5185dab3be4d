// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The test programs' own operator new and delete, which allocation_watch.h
// lets a test watch and make fail.
#include "allocation_watch.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr size_t WATCH_CAPACITY = 1 << 16;
const void* released_log[WATCH_CAPACITY];
size_t released_count = 0;
bool watching = false;
int nothrow_until_failure = 0;
int until_failure = 0;
bool failing_for_good = false;
allocation_watch::Allocations made;

void* allocate(size_t size)
{
    return malloc(size ? size : 1);
}

// An allocation counted against a countdown to the one that fails: true
// for that one; a countdown at 0 is off.
bool counted_out(int& countdown)
{
    if (countdown <= 0)
        return false;
    --countdown;
    return countdown == 0;
}

// Kept out of line: inlined into a delete expression, the free() would look
// like a mismatch to the compiler.
[[gnu::noinline]] void release(void* memory)
{
    if (memory && watching && released_count < WATCH_CAPACITY)
        released_log[released_count++] = memory;
    free(memory);
}

} // namespace

void* operator new(size_t size)
{
    if (counted_out(until_failure)) {
        until_failure = failing_for_good ? 1 : 0;
        throw std::bad_alloc();
    }
    if (void* memory = allocate(size)) {
        ++made.count;
        made.bytes += size;
        if (size > made.largest)
            made.largest = size;
        return memory;
    }
    throw std::bad_alloc();
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    if (counted_out(nothrow_until_failure))
        return nullptr;
    // The game makes its records this way: junk in them shows a field
    // that a creation function left unset.
    void* memory = allocate(size);
    if (memory)
        memset(memory, 0xA5, size);
    return memory;
}

void operator delete(void* memory) noexcept
{
    release(memory);
}

void operator delete(void* memory, size_t) noexcept
{
    release(memory);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    release(memory);
}

// Arrays the same way, so that a buffer taken with new (std::nothrow)
// char[] can be made to fail too, and is given back where it was taken.
void* operator new[](size_t size)
{
    return operator new(size);
}

void* operator new[](size_t size, const std::nothrow_t& nothrow) noexcept
{
    return operator new(size, nothrow);
}

void operator delete[](void* memory) noexcept
{
    release(memory);
}

void operator delete[](void* memory, size_t) noexcept
{
    release(memory);
}

void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    release(memory);
}

namespace allocation_watch {

void fail_nothrow_allocation(int nth)
{
    nothrow_until_failure = nth;
}

void fail_allocation(int nth, bool just_one)
{
    until_failure = nth;
    failing_for_good = nth > 0 && !just_one;
}

void count_allocations()
{
    made = Allocations();
}

Allocations allocations()
{
    return made;
}

void start()
{
    released_count = 0;
    watching = true;
}

std::vector<const void*> stop()
{
    watching = false;
    return std::vector<const void*>(released_log, released_log + released_count);
}

void note(const void* marker)
{
    if (watching && released_count < WATCH_CAPACITY)
        released_log[released_count++] = marker;
}

} // namespace allocation_watch
