// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Loaded into the game (LD_PRELOAD) by the timing tests of both Linux layers:
// notes the moment the game seeds its random numbers, as it starts, and of
// every draw, which it makes once per spawner attempt, on the real clock.
// Environment switches:
//   KARVOSK_RAND_LOG=FILE      where the notes go, one line each: "start T",
//                              "attempt T", "clock-failed N T"
//   KARVOSK_FAIL_CLOCK=N       the game's Nth clock_gettime(CLOCK_MONOTONIC)
//                              fails (EINVAL), counting from 1
//   KARVOSK_RAND_RESULT=VALUE  rand() gives VALUE instead of its own draw
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

using Clock_Gettime = int (*)(clockid_t, timespec*);

Clock_Gettime real_clock_gettime()
{
    static Clock_Gettime real = reinterpret_cast<Clock_Gettime>(dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

long switch_value(const char* name, long otherwise)
{
    const char* text = getenv(name);
    if (text == nullptr || *text == '\0')
        return otherwise;
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    return *end == '\0' ? value : otherwise;
}

// One line a call: what was called and when, on the real clock, whatever
// the game's clock is made to do.
void note(const char* what)
{
    timespec now{};
    if (real_clock_gettime())
        real_clock_gettime()(CLOCK_MONOTONIC, &now);
    const char* log = getenv("KARVOSK_RAND_LOG");
    if (log == nullptr)
        return;
    int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char line[96];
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
    static const long forced = switch_value("KARVOSK_RAND_RESULT", -1);
    note("attempt");
    if (forced >= 0)
        return static_cast<int>(forced);
    return real ? real() : 0;
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's names are reserved ones
extern "C" int clock_gettime(clockid_t clock, timespec* value)
{
    static const long failing = switch_value("KARVOSK_FAIL_CLOCK", 0);
    static long calls = 0;
    if (clock == CLOCK_MONOTONIC && ++calls == failing) {
        char what[32];
        snprintf(what, sizeof what, "clock-failed %ld", calls);
        note(what);
        errno = EINVAL;
        return -1;
    }
    return real_clock_gettime() ? real_clock_gettime()(clock, value) : -1;
}
