// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Loaded into the game by spawn_timing.sh: notes the moment the game seeds its random numbers, as it starts, and of every draw, which it makes once per spawner attempt.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// One line a call: what was called and when, on the game's own clock.
void note(const char* what)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* log = getenv("KARVOSK_RAND_LOG");
    if (log == nullptr)
        return;
    int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char line[64];
    int length =
        snprintf(line, sizeof line, "%s %lld.%09ld\n", what, static_cast<long long>(now.tv_sec), now.tv_nsec);
    if (length > 0 && write(fd, line, static_cast<size_t>(length)) < 0)
        perror("rand_clock");
    close(fd);
}

} // namespace

extern "C" void srand(unsigned seed)
{
    using Srand = void (*)(unsigned);
    static Srand real = reinterpret_cast<Srand>(dlsym(RTLD_NEXT, "srand"));
    note("start");
    if (real)
        real(seed);
}

extern "C" int rand()
{
    using Rand = int (*)();
    static Rand real = reinterpret_cast<Rand>(dlsym(RTLD_NEXT, "rand"));
    note("attempt");
    return real ? real() : 0;
}
