// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The Linux layers' clock, wait, error texts and complete writer for standard output.
#include "platform/posix/services.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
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

int64_t posix_now_ns()
{
    int64_t now = 0;
    return posix_counter_now(&now) ? now : 0;
}

namespace {

// The wait's timer, on the counter's clock; -1 where none can be had. It is
// set to the deadline itself, a moment on that clock: it fires without the
// slack of a wait's own timeout (ppoll() may end a thousandth of its length
// late, 5 ms of the spawner's 5 s), it needs no reading of the clock, and a
// game stopped and continued wakes at once for a deadline that passed
// meanwhile (a timeout would start again where it was stopped).
// Made at the first wait. The game has one thread, and a plain flag asks
// nothing of the C++ library, whose guarded statics would.
int deadline_timer()
{
    static bool made = false;
    static int timer = -1;
    if (!made) {
        made = true;
        timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    }
    return timer;
}

// sched_setattr()'s argument, as the kernel's first version of it has it;
// what is not named in the code is handed back as sched_getattr() gave it.
struct Scheduling {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    // cppcheck-suppress unusedStructMember ; the kernel reads it
    int32_t nice;
    // cppcheck-suppress unusedStructMember ; the kernel reads it
    uint32_t priority;
    uint64_t runtime; // for the ordinary policies: the slice
    // cppcheck-suppress unusedStructMember ; the kernel reads it
    uint64_t deadline;
    // cppcheck-suppress unusedStructMember ; the kernel reads it
    uint64_t period;
};

// The shortest slice the scheduler gives.
constexpr uint64_t WAKING_SLICE_NS = 100000;

// Asked for once, at the first wait. With other tasks busy on the game's
// cores, a task that wakes from a sleep of seconds may wait for the running
// one's slice to end, or for the next tick: measured here, 2 to 4 ms at one
// wake in six or so, up to 30 ms under nice -n 10, and the spawner adds each
// such delay to every attempt after it. With a slice shorter than theirs it
// runs as its timer fires, niced or not (docs/benchmarks.md has the
// figures); its share of the processor stays what its nice value gives it.
// A kernel without slices of a task's own (before 6.12) ignores the value,
// and a refusal changes nothing.
bool shorten_slice()
{
    Scheduling scheduling = {};
    if (syscall(SYS_sched_getattr, 0, &scheduling, sizeof scheduling, 0) != 0)
        return false;
    if (scheduling.policy != SCHED_OTHER && scheduling.policy != SCHED_BATCH)
        return false;
    scheduling.size = sizeof scheduling;
    scheduling.flags = 0;
    scheduling.runtime = WAKING_SLICE_NS;
    return syscall(SYS_sched_setattr, 0, &scheduling, 0) == 0;
}

timespec nanoseconds_as_timespec(int64_t nanoseconds)
{
    timespec value;
    value.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
    value.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    return value;
}

// Where no timer can be had, the wait ends by ppoll()'s own timeout, which
// may end a thousandth of itself late; with the clock unreadable as well,
// it ends this soon, and the caller, finding nothing, waits again.
constexpr int64_t UNTIMED_WAIT_NS = 10000000;

} // namespace

int posix_wait(const Posix_Wait& wait)
{
    static bool slice_asked = false;
    if (!slice_asked) {
        slice_asked = true;
        shorten_slice();
    }
    sigset_t before;
    sigset_t during;
    if (wait.signals != nullptr) {
        sigprocmask(SIG_BLOCK, wait.signals, &before);
        during = before;
        for (int signal_number = 1; signal_number < NSIG; ++signal_number)
            if (sigismember(wait.signals, signal_number) == 1)
                sigdelset(&during, signal_number);
    }
    pollfd watched[3] = {{wait.read_fd, POLLIN, 0}, {wait.write_fd, POLLOUT, 0}, {-1, POLLIN, 0}};
    int result = 0;
    if (wait.ended == nullptr || !wait.ended(wait.context)) {
        timespec left;
        timespec* timeout = nullptr;
        if (wait.deadline != DEADLINE_NONE) {
            itimerspec at = {};
            // Zero would disarm the timer; any moment that has passed fires it.
            at.it_value = nanoseconds_as_timespec(wait.deadline > 0 ? wait.deadline : 1);
            if (deadline_timer() >= 0 &&
                timerfd_settime(deadline_timer(), TFD_TIMER_ABSTIME, &at, nullptr) == 0) {
                watched[2].fd = deadline_timer();
            } else {
                int64_t now = 0;
                int64_t nanoseconds = UNTIMED_WAIT_NS;
                if (posix_counter_now(&now))
                    nanoseconds = wait.deadline > now ? wait.deadline - now : 0;
                left = nanoseconds_as_timespec(nanoseconds);
                timeout = &left;
            }
        }
        int ready = ppoll(watched, 3, timeout, wait.signals != nullptr ? &during : nullptr);
        if (ready < 0)
            result = errno == EINTR ? 0 : -1;
        if (ready > 0 && watched[0].revents != 0)
            result |= WAIT_READABLE;
        if (ready > 0 && watched[1].revents != 0)
            result |= WAIT_WRITABLE;
    }
    int failure = errno;
    if (wait.signals != nullptr)
        sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = failure;
    return result;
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
