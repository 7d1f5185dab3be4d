// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Loaded into the game by spawn_timing.sh: notes the moment of every random draw, which the game makes once per spawner attempt.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

extern "C" int rand()
{
    using Rand = int (*)();
    static Rand real = reinterpret_cast<Rand>(dlsym(RTLD_NEXT, "rand"));
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (const char* log = getenv("KARVOSK_RAND_LOG")) {
        int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            char line[64];
            int length =
                snprintf(line, sizeof line, "%lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
            if (length > 0 && write(fd, line, static_cast<size_t>(length)) < 0)
                perror("rand_clock");
            close(fd);
        }
    }
    return real ? real() : 0;
}
