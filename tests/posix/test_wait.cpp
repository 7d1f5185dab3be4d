// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The Linux layers' wait for input: it ends for input, for the deadline the
// loop passes, or for the signal the layer handles, and a signal that came
// just before the wait ends it at once instead of being lost until the
// deadline.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/posix/services.h"

namespace {

volatile sig_atomic_t caught = 0;

void on_signal(int)
{
    caught = caught + 1;
}

// SIGUSR1 counted in caught while the test runs, with no SA_RESTART, as
// line mode handles Ctrl-C at a terminal.
struct Counted_Signal {
    struct sigaction previous = {};
    Counted_Signal()
    {
        caught = 0;
        struct sigaction action = {};
        action.sa_handler = on_signal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, &previous);
    }
    ~Counted_Signal() { sigaction(SIGUSR1, &previous, nullptr); }
};

struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(ends), 0); }
    ~Pipe()
    {
        close(ends[0]);
        close(ends[1]);
    }
};

int64_t counter_in(std::chrono::milliseconds from_now)
{
    int64_t now = 0;
    EXPECT_TRUE(posix_counter_now(&now));
    return now + static_cast<int64_t>(from_now.count()) * 1000000;
}

double seconds_since(std::chrono::steady_clock::time_point started)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

} // namespace

TEST(Wait_For_Input, EndsForInputAtOnce)
{
    Pipe input;
    ASSERT_EQ(write(input.ends[1], "look\n", 5), 5);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(posix_wait_for_input(input.ends[0], DEADLINE_NONE, 0, &caught, 0), 1);
    EXPECT_LT(seconds_since(started), 0.5);
}

// Waiting to the nanosecond: the spawner's attempt is due then, not a
// millisecond later.
TEST(Wait_For_Input, EndsAtTheDeadline)
{
    Pipe input;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(posix_wait_for_input(input.ends[0], counter_in(std::chrono::milliseconds(60)), 0, &caught, 0),
              0);
    double waited = seconds_since(started);
    EXPECT_GE(waited, 0.059);
    EXPECT_LT(waited, 0.5);
    // A deadline that has passed is no wait at all.
    started = std::chrono::steady_clock::now();
    EXPECT_EQ(posix_wait_for_input(input.ends[0], counter_in(std::chrono::milliseconds(-5)), 0, &caught, 0),
              0);
    EXPECT_LT(seconds_since(started), 0.5);
}

TEST(Wait_For_Input, EndsForTheSignalDuringTheWait)
{
    Counted_Signal signal_counted;
    Pipe input;
    pthread_t waiter = pthread_self();
    std::thread sender([waiter] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(waiter, SIGUSR1);
    });
    auto started = std::chrono::steady_clock::now();
    int result =
        posix_wait_for_input(input.ends[0], counter_in(std::chrono::seconds(10)), SIGUSR1, &caught, 0);
    double waited = seconds_since(started);
    sender.join();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(caught, 1);
    EXPECT_LT(waited, 5.0);
}

// The signal came after the caller last looked at its count and before the
// wait began: the wait must not start, where an ordinary poll would sleep
// to the deadline with the signal already spent.
TEST(Wait_For_Input, SignalCaughtJustBeforeTheWaitEndsItAtOnce)
{
    Counted_Signal signal_counted;
    Pipe input;
    sig_atomic_t seen = caught;            // what the caller acted on
    pthread_kill(pthread_self(), SIGUSR1); // and then the signal came
    ASSERT_EQ(caught, seen + 1);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(
        posix_wait_for_input(input.ends[0], counter_in(std::chrono::seconds(10)), SIGUSR1, &caught, seen),
        -1);
    EXPECT_LT(seconds_since(started), 5.0);
    // One the caller has seen does not stop the next wait.
    EXPECT_EQ(posix_wait_for_input(input.ends[0], counter_in(std::chrono::milliseconds(20)), SIGUSR1, &caught,
                                   caught),
              0);
}
