// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The one writer for standard output: every byte arrives, in order,
// through short writes, interrupted writes and a full non-blocking pipe,
// without burning the processor while it waits; and a descriptor that
// cannot be written gives back the reason.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include "platform/posix/services.h"

namespace {

std::string pattern(size_t length)
{
    std::string text(length, '\0');
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return text;
}

// Reads fd to its end in small, slow steps, after a pause: a reader much
// slower than the game.
void slow_reader(int fd, int pause_ms, std::string* received)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    char chunk[4096];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        received->append(chunk, static_cast<size_t>(got));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    close(fd);
}

double thread_cpu_seconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe()
    {
        int ends[2];
        if (pipe(ends) == 0) {
            read_end = ends[0];
            write_end = ends[1];
        }
    }
    ~Pipe()
    {
        if (write_end >= 0)
            close(write_end);
    }
};

void on_alarm(int) {}

// Everything written, as line mode writes it: the errno that stopped it, or
// 0, with the bytes written before that in written.
int write_all(int fd, const char* data, size_t length, size_t* written = nullptr)
{
    Posix_Output out = {fd};
    size_t done = posix_write(out, data, length, &POSIX_WAIT_FOREVER);
    if (written)
        *written = done;
    return out.failure;
}

} // namespace

TEST(CompleteWriter, NonBlockingPipeWithSlowReaderGetsEveryByteWithoutSpinning)
{
    const std::string text = pattern(1 << 20);
    Pipe channel;
    ASSERT_GE(channel.read_end, 0);
    fcntl(channel.write_end, F_SETFL, fcntl(channel.write_end, F_GETFL) | O_NONBLOCK);
    std::string received;
    std::thread reader(slow_reader, channel.read_end, 300, &received);

    double cpu_before = thread_cpu_seconds();
    size_t written = 0;
    int failure = write_all(channel.write_end, text.data(), text.size(), &written);
    double cpu_used = thread_cpu_seconds() - cpu_before;
    close(channel.write_end);
    channel.write_end = -1;
    reader.join();

    EXPECT_EQ(failure, 0);
    EXPECT_EQ(written, text.size());
    EXPECT_TRUE(received == text) << "received " << received.size() << " of " << text.size() << " bytes";
    // The reader takes well over 300 ms; a writer retrying EAGAIN in a loop
    // would spend all of it on the processor.
    EXPECT_LT(cpu_used, 0.1) << "the writer spent " << cpu_used << " s on the processor";
}

// A signal every 10 ms while the pipe is full: a blocking write returns
// early, and on a non-blocking pipe the wait for room does; either way the
// writer goes on until every byte is written.
TEST(CompleteWriter, InterruptedWritesAreRetried)
{
    struct sigaction action = {};
    action.sa_handler = on_alarm; // no SA_RESTART: a blocked write or poll returns EINTR
    struct sigaction previous;
    sigaction(SIGALRM, &action, &previous);

    const std::string text = pattern(size_t{512} * 1024);
    for (bool non_blocking : {false, true}) {
        SCOPED_TRACE(non_blocking ? "non-blocking" : "blocking");
        Pipe channel;
        ASSERT_GE(channel.read_end, 0);
        if (non_blocking)
            fcntl(channel.write_end, F_SETFL, fcntl(channel.write_end, F_GETFL) | O_NONBLOCK);
        std::string received;
        // The reader must not take the alarms itself: it starts with them blocked.
        sigset_t alarm_only, old_mask;
        sigemptyset(&alarm_only);
        sigaddset(&alarm_only, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarm_only, &old_mask);
        std::thread reader(slow_reader, channel.read_end, 200, &received);
        pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);

        itimerval every_10ms = {{0, 10000}, {0, 10000}};
        setitimer(ITIMER_REAL, &every_10ms, nullptr);
        int failure = write_all(channel.write_end, text.data(), text.size());
        itimerval off = {};
        setitimer(ITIMER_REAL, &off, nullptr);
        close(channel.write_end);
        channel.write_end = -1;
        reader.join();

        EXPECT_EQ(failure, 0);
        EXPECT_TRUE(received == text) << "received " << received.size() << " of " << text.size() << " bytes";
    }
    sigaction(SIGALRM, &previous, nullptr);
}

TEST(CompleteWriter, ReaderLeavingWhileTheWriterWaitsGivesEpipe)
{
    signal(SIGPIPE, SIG_IGN);
    const std::string text = pattern(1 << 20);
    for (bool non_blocking : {false, true}) {
        SCOPED_TRACE(non_blocking ? "non-blocking" : "blocking");
        Pipe channel;
        ASSERT_GE(channel.read_end, 0);
        if (non_blocking)
            fcntl(channel.write_end, F_SETFL, fcntl(channel.write_end, F_GETFL) | O_NONBLOCK);
        int read_end = channel.read_end;
        std::thread leaver([read_end] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            close(read_end);
        });
        size_t written = text.size();
        int failure = write_all(channel.write_end, text.data(), text.size(), &written);
        leaver.join();
        EXPECT_EQ(failure, EPIPE);
        // The pipe held what it could before the reader went.
        EXPECT_GT(written, 0u);
        EXPECT_LT(written, text.size());
    }
}

TEST(CompleteWriter, DescriptorsThatCannotBeWrittenGiveTheirReason)
{
    signal(SIGPIPE, SIG_IGN);
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    int read_only = open("/dev/null", O_RDONLY);
    ASSERT_GE(read_only, 0);
    int closed = dup(read_only);
    close(closed);
    int no_reader[2];
    ASSERT_EQ(pipe(no_reader), 0);
    close(no_reader[0]);

    const struct {
        const char* name;
        int fd;
        int expected;
    } cases[] = {
        {"a full device", full, ENOSPC},
        {"a pipe with no reader", no_reader[1], EPIPE},
        {"a closed descriptor", closed, EBADF},
        {"a descriptor open for reading only", read_only, EBADF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t written = 99;
        EXPECT_EQ(write_all(c.fd, "health\n", 7, &written), c.expected);
        EXPECT_EQ(written, 0u);
    }
    // Nothing to write is no failure, whatever the descriptor.
    EXPECT_EQ(write_all(closed, "", 0), 0);
    close(full);
    close(read_only);
    close(no_reader[1]);
}
