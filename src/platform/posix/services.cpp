// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The Linux layers' clock, error texts and complete writer for standard output.
#include "platform/posix/services.h"

#include <poll.h>
#include <signal.h>
#include <sys/timerfd.h>
#include <unistd.h>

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
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return false;
    *count = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    return true;
}

bool posix_time_until(int64_t deadline, timespec* left)
{
    int64_t now = 0;
    if (deadline == DEADLINE_NONE || !posix_counter_now(&now))
        return false;
    int64_t nanoseconds = deadline > now ? deadline - now : 0;
    left->tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
    left->tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    return true;
}

namespace {

// A timer on the counter's clock. A wait's own timeout may end as much as a
// thousandth of itself late (5 ms of the spawner's 5 s), while a timer set
// to the deadline itself ends on time; -1 where none can be had.
int deadline_timer()
{
    static const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    return timer;
}

} // namespace

int posix_wait_for_input(int fd, int64_t deadline, int signal_number, const volatile sig_atomic_t* caught,
                         sig_atomic_t seen)
{
    pollfd waited[2] = {{fd, POLLIN, 0}, {-1, POLLIN, 0}};
    timespec left;
    timespec* timeout = nullptr;
    if (posix_time_until(deadline, &left)) {
        itimerspec at = {};
        at.it_value.tv_sec = static_cast<time_t>(deadline / 1000000000);
        at.it_value.tv_nsec = static_cast<long>(deadline % 1000000000);
        bool due = left.tv_sec == 0 && left.tv_nsec == 0;
        if (!due && deadline_timer() >= 0 &&
            timerfd_settime(deadline_timer(), TFD_TIMER_ABSTIME, &at, nullptr) == 0)
            waited[1].fd = deadline_timer();
        else
            timeout = &left;
    }
    int ready = -1;
    if (signal_number == 0) {
        ready = ppoll(waited, 2, timeout, nullptr);
    } else {
        sigset_t held;
        sigset_t before;
        sigemptyset(&held);
        sigaddset(&held, signal_number);
        sigprocmask(SIG_BLOCK, &held, &before);
        if (*caught == seen)
            ready = ppoll(waited, 2, timeout, &before);
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }
    if (ready > 0)
        return waited[0].revents != 0 ? 1 : 0;
    return ready;
}

unsigned long posix_last_error()
{
    return static_cast<unsigned long>(errno);
}

char* posix_system_error_text(unsigned long code)
{
    return strdup(strerror(static_cast<int>(code)));
}

void posix_release_error_text(char* text)
{
    free(text);
}

int posix_wait(const Posix_Wait& wait)
{
    pollfd waited[2] = {{wait.read_fd, POLLIN, 0}, {wait.write_fd, POLLOUT, 0}};
    timespec left;
    timespec* timeout = posix_time_until(wait.deadline, &left) ? &left : nullptr;
    sigset_t before;
    if (wait.signals != nullptr)
        sigprocmask(SIG_BLOCK, wait.signals, &before);
    int ready = 0;
    if (wait.ended == nullptr || !wait.ended(wait.context)) {
        sigset_t during;
        if (wait.signals != nullptr) {
            during = before;
            for (int signal_number = 1; signal_number < NSIG; ++signal_number)
                if (sigismember(wait.signals, signal_number) == 1)
                    sigdelset(&during, signal_number);
        }
        ready = ppoll(waited, 2, timeout, wait.signals != nullptr ? &during : nullptr);
    }
    int failure = errno;
    if (wait.signals != nullptr)
        sigprocmask(SIG_SETMASK, &before, nullptr);
    if (ready < 0) {
        errno = failure;
        return failure == EINTR ? 0 : -1;
    }
    int result = 0;
    if (ready > 0 && waited[0].revents != 0)
        result |= WAIT_READABLE;
    if (ready > 0 && waited[1].revents != 0)
        result |= WAIT_WRITABLE;
    return result;
}
