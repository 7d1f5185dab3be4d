/*
 * Reads the monotonic clock and turns errno values into heap-allocated texts, which the caller
 * gives back to be freed.
 */
#include "posix_services.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

// The monotonic clock in nanoseconds stands in for the performance counter.
bool posix_counter_frequency(int64_t* frequency)
{
    *frequency = 1000000000;
    return true;
}

bool posix_counter_now(int64_t* count)
{
    timespec now;
    // On failure *count keeps its old value; 2 s and 5 ns give 2000000005.
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return false;
    *count = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    return true;
}

unsigned long posix_last_error()
{
    return static_cast<unsigned long>(errno);
}

char* posix_system_error_text(unsigned long code)
{
    // Copied because a later strerror() may overwrite its buffer; null when memory runs out.
    return strdup(strerror(static_cast<int>(code)));
}

void posix_release_error_text(char* text)
{
    free(text);
}
