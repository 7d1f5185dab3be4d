// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The Linux program's allocations that may fail: new (std::nothrow) straight from malloc, never through an exception; and its deletes.
//
// The C++ library's own nothrow new calls the throwing one and catches its
// bad_alloc. With little memory left, there may be no memory to throw in
// either (the library's reserve for exceptions is itself allocated at start),
// and the program would abort where the game means to report the failed
// record and go on without it. The sanitizers bring their own allocator,
// which must see every allocation.
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KARVOSK_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KARVOSK_OWN_ALLOCATOR 1
#endif

#ifndef KARVOSK_OWN_ALLOCATOR

// The ordinary operator delete gives this memory back with free(), as it
// does what the ordinary operator new takes with malloc().
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return malloc(size ? size : 1);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return malloc(size ? size : 1);
}

// The program itself does without the C++ library (the window's library
// loads it), so its deletes are its own too: free(), for what malloc() gave
// either operator new, the library's or the ones above. The window's
// library and the C++ library, loaded after the program, take these.
void operator delete(void* memory) noexcept
{
    free(memory);
}

void operator delete(void* memory, size_t) noexcept
{
    free(memory);
}

void operator delete[](void* memory) noexcept
{
    free(memory);
}

void operator delete[](void* memory, size_t) noexcept
{
    free(memory);
}

#endif
