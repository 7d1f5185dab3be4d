// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The Linux layers' one wait: it ends for bytes to read, for room to write,
// for the deadline the loop passes, for a signal it lets through, or when
// the caller's ended() says so; a signal that came just before the wait
// ends it at once instead of being lost until the deadline.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/posix/services.h"

namespace {

volatile sig_atomic_t caught = 0;

void on_signal(int)
{
    caught = caught + 1;
}

// SIGUSR1 counted in caught while the test runs, with no SA_RESTART, as
// the layers handle their signals.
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

sigset_t only_sigusr1()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    return signals;
}

// The caller's look at the signal's count: a signal beyond *seen ends the
// wait.
bool caught_since(const void* seen)
{
    return caught != *static_cast<const sig_atomic_t*>(seen);
}

} // namespace

TEST(Posix_Wait, EndsForBytesToReadAtOnce)
{
    Pipe input;
    ASSERT_EQ(write(input.ends[1], "look\n", 5), 5);
    Posix_Wait wait;
    wait.read_fd = input.ends[0];
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(posix_wait(wait), WAIT_READABLE);
    EXPECT_LT(seconds_since(started), 0.5);
}

TEST(Posix_Wait, EndsWhenTheWriterHangsUp)
{
    Pipe input;
    close(input.ends[1]);
    input.ends[1] = -1;
    Posix_Wait wait;
    wait.read_fd = input.ends[0];
    wait.deadline = counter_in(std::chrono::seconds(10));
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(posix_wait(wait), WAIT_READABLE);
    EXPECT_LT(seconds_since(started), 5.0);
}

// A full pipe ends the wait once its reader takes some of it, and not
// before; a pipe with room ends it at once.
TEST(Posix_Wait, EndsForRoomToWrite)
{
    Pipe output;
    ASSERT_EQ(fcntl(output.ends[1], F_SETFL, O_NONBLOCK), 0);
    std::vector<char> bytes(1 << 16, 'x');
    while (write(output.ends[1], bytes.data(), bytes.size()) > 0) {
    }
    Posix_Wait wait;
    wait.write_fd = output.ends[1];
    wait.deadline = counter_in(std::chrono::milliseconds(50));
    EXPECT_EQ(posix_wait(wait), 0);

    std::thread reader([&output, &bytes] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_GT(read(output.ends[0], bytes.data(), bytes.size()), 0);
    });
    wait.deadline = counter_in(std::chrono::seconds(10));
    auto started = std::chrono::steady_clock::now();
    int result = posix_wait(wait);
    double waited = seconds_since(started);
    reader.join();
    EXPECT_EQ(result, WAIT_WRITABLE);
    EXPECT_GE(waited, 0.09);
    EXPECT_LT(waited, 5.0);
}

// Both descriptors ready: both are said.
TEST(Posix_Wait, SaysEveryReadyDescriptor)
{
    Pipe input;
    Pipe output;
    ASSERT_EQ(write(input.ends[1], "x", 1), 1);
    Posix_Wait wait;
    wait.read_fd = input.ends[0];
    wait.write_fd = output.ends[1];
    EXPECT_EQ(posix_wait(wait), WAIT_READABLE | WAIT_WRITABLE);
}

// Waiting to the microsecond: the spawner's attempt is due then, not a
// millisecond later, and a second wait waits again.
TEST(Posix_Wait, EndsAtTheDeadline)
{
    Pipe input;
    Posix_Wait wait;
    wait.read_fd = input.ends[0];
    for (int round = 0; round < 2; ++round) {
        wait.deadline = counter_in(std::chrono::milliseconds(60));
        EXPECT_EQ(posix_wait(wait), 0);
        int64_t now = 0;
        ASSERT_TRUE(posix_counter_now(&now));
        EXPECT_GE(now, wait.deadline);
        EXPECT_LT(now - wait.deadline, 400000000);
    }
    // One further off is met as well.
    wait.deadline = counter_in(std::chrono::milliseconds(120));
    EXPECT_EQ(posix_wait(wait), 0);
    int64_t now = 0;
    ASSERT_TRUE(posix_counter_now(&now));
    EXPECT_GE(now, wait.deadline);
    // A deadline that has passed, or the counter's very beginning, is no
    // wait at all.
    for (int64_t passed : {counter_in(std::chrono::milliseconds(-5)), int64_t{0}, DEADLINE_NOW}) {
        wait.deadline = passed;
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(posix_wait(wait), 0);
        EXPECT_LT(seconds_since(started), 0.5);
    }
}

// Nothing watched and a deadline: a sleep.
TEST(Posix_Wait, WatchesNothingButTheDeadline)
{
    Posix_Wait wait;
    wait.deadline = counter_in(std::chrono::milliseconds(30));
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(posix_wait(wait), 0);
    EXPECT_GE(seconds_since(started), 0.029);
}

TEST(Posix_Wait, EndsForTheSignalDuringTheWait)
{
    Counted_Signal signal_counted;
    Pipe input;
    sigset_t signals = only_sigusr1();
    pthread_t waiter = pthread_self();
    std::thread sender([waiter] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(waiter, SIGUSR1);
    });
    Posix_Wait wait;
    wait.read_fd = input.ends[0];
    wait.deadline = counter_in(std::chrono::seconds(10));
    wait.signals = &signals;
    auto started = std::chrono::steady_clock::now();
    int result = posix_wait(wait);
    double waited = seconds_since(started);
    sender.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(caught, 1);
    EXPECT_LT(waited, 5.0);
}

// The signal came after the caller last looked at its count and before the
// wait began: the wait must not start, where an ordinary poll would sleep
// to the deadline with the signal already spent.
TEST(Posix_Wait, SignalCaughtJustBeforeTheWaitEndsItAtOnce)
{
    Counted_Signal signal_counted;
    Pipe input;
    sigset_t signals = only_sigusr1();
    sig_atomic_t seen = caught;            // what the caller acted on
    pthread_kill(pthread_self(), SIGUSR1); // and then the signal came
    ASSERT_EQ(caught, seen + 1);
    Posix_Wait wait;
    wait.read_fd = input.ends[0];
    wait.deadline = counter_in(std::chrono::seconds(10));
    wait.signals = &signals;
    wait.ended = caught_since;
    wait.context = &seen;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(posix_wait(wait), 0);
    EXPECT_LT(seconds_since(started), 5.0);
    // One the caller has seen does not stop the next wait.
    seen = caught;
    wait.deadline = counter_in(std::chrono::milliseconds(20));
    started = std::chrono::steady_clock::now();
    EXPECT_EQ(posix_wait(wait), 0);
    EXPECT_GE(seconds_since(started), 0.019);
}

// A signal that comes while ended() is looked at is held back until the
// wait lets it through, and then ends it: it is never left for the
// deadline.
TEST(Posix_Wait, SignalHeldWhileEndedIsLookedAt)
{
    Counted_Signal signal_counted;
    sigset_t signals = only_sigusr1();
    static sig_atomic_t caught_while_looking;
    caught_while_looking = -1;
    Posix_Wait wait;
    wait.deadline = counter_in(std::chrono::seconds(10));
    wait.signals = &signals;
    wait.ended = [](const void*) {
        pthread_kill(pthread_self(), SIGUSR1);
        caught_while_looking = caught;
        return false;
    };
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(posix_wait(wait), 0);
    EXPECT_LT(seconds_since(started), 5.0);
    EXPECT_EQ(caught_while_looking, 0);
    EXPECT_EQ(caught, 1);
    // The caller's own mask is as it was.
    sigset_t now;
    ASSERT_EQ(sigprocmask(SIG_BLOCK, nullptr, &now), 0);
    EXPECT_EQ(sigismember(&now, SIGUSR1), 0);
}

// A signal the caller holds back itself is still let through by the wait,
// and held back again after it.
TEST(Posix_Wait, LetsTheSignalsThroughEvenWhereTheCallerHoldsThem)
{
    Counted_Signal signal_counted;
    sigset_t signals = only_sigusr1();
    sigset_t before;
    ASSERT_EQ(sigprocmask(SIG_BLOCK, &signals, &before), 0);
    pthread_kill(pthread_self(), SIGUSR1);
    EXPECT_EQ(caught, 0);
    Posix_Wait wait;
    wait.deadline = counter_in(std::chrono::seconds(10));
    wait.signals = &signals;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(posix_wait(wait), 0);
    EXPECT_LT(seconds_since(started), 5.0);
    EXPECT_EQ(caught, 1);
    sigset_t after;
    ASSERT_EQ(sigprocmask(SIG_SETMASK, &before, &after), 0);
    EXPECT_EQ(sigismember(&after, SIGUSR1), 1);
}

// ended() ends the wait at once, without a deadline or signals too.
TEST(Posix_Wait, EndedEndsItAtOnce)
{
    Pipe input;
    bool done = true;
    Posix_Wait wait;
    wait.read_fd = input.ends[0];
    wait.ended = [](const void* context) { return *static_cast<const bool*>(context); };
    wait.context = &done;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(posix_wait(wait), 0);
    EXPECT_LT(seconds_since(started), 0.5);
    // And says nothing of bytes that are there: it is looked at first.
    ASSERT_EQ(write(input.ends[1], "x", 1), 1);
    EXPECT_EQ(posix_wait(wait), 0);
    done = false;
    EXPECT_EQ(posix_wait(wait), WAIT_READABLE);
}

// A descriptor that is no descriptor is ready, so the read or write that
// follows reports it.
TEST(Posix_Wait, ClosedDescriptorIsReady)
{
    Pipe spare;
    int closed = dup(spare.ends[0]);
    ASSERT_GE(closed, 0);
    close(closed);
    Posix_Wait wait;
    wait.read_fd = closed;
    wait.deadline = counter_in(std::chrono::seconds(10));
    EXPECT_EQ(posix_wait(wait), WAIT_READABLE);
}
