// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Writes that never block in write(): what a stream takes now, waits that the close signals end, the session's text shown.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/terminal/terminal.h"

namespace terminal_window {

namespace {

// Blocks the close signals for as long as it lives; allowed is the mask a
// wait runs with, the close signals let through.
class Close_Signals_Blocked {
public:
    // The wait mask is the caller's own mask less the three close signals, so anything else the
    // caller had blocked stays blocked during a wait.
    Close_Signals_Blocked()
    {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        sigaddset(&signals, SIGHUP);
        sigprocmask(SIG_BLOCK, &signals, &before_);
        allowed_ = before_;
        sigdelset(&allowed_, SIGINT);
        sigdelset(&allowed_, SIGTERM);
        sigdelset(&allowed_, SIGHUP);
    }
    // Puts back the whole earlier mask; a close signal still pending is delivered here if that
    // mask lets it through.
    ~Close_Signals_Blocked() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    Close_Signals_Blocked(const Close_Signals_Blocked&) = delete;
    Close_Signals_Blocked& operator=(const Close_Signals_Blocked&) = delete;

    const sigset_t* allowed() const { return &allowed_; }

private:
    sigset_t before_;
    sigset_t allowed_;
};

bool closing(const Close_Watch& watch)
{
    return *watch.count != watch.seen;
}

} // namespace

// Picks the chunk from the descriptor's state at this moment; O_NONBLOCK set or cleared later is
// not noticed.
Out_Stream out_stream(int fd)
{
    Out_Stream stream;
    stream.fd = fd;
    int flags = fcntl(fd, F_GETFL);
    struct stat status;
    // A file on disk never makes a writer wait for a reader.
    if ((flags >= 0 && (flags & O_NONBLOCK)) || (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)))
        stream.chunk = SSIZE_MAX;
    else
        stream.chunk = PIPE_BUF;
    // With failure set from the start, the write loop is never entered and the stream takes
    // nothing.
    if (flags < 0)
        stream.failure = EBADF;
    return stream;
}

// Asks poll() before each chunk, so 10000 bytes with a chunk of 4096 go as 4096, 4096 and 1808. A
// short count with failure still 0 means there is no room at present, and the caller may try the
// rest later.
size_t stream_write_now(Out_Stream& stream, const char* data, size_t length)
{
    size_t done = 0;
    while (done < length && stream.failure == 0) {
        pollfd out = {stream.fd, POLLOUT, 0};
        // A timeout of 0 makes this a question, not a wait.
        int ready = poll(&out, 1, 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            stream.failure = errno;
            break;
        }
        if (ready == 0)
            break;
        if (out.revents & POLLNVAL) {
            stream.failure = EBADF;
            break;
        }
        // A reader that has gone shows as ready (POLLERR, POLLHUP): the
        // write says what went wrong.
        size_t wanted = length - done < stream.chunk ? length - done : stream.chunk;
        ssize_t count = write(stream.fd, data + done, wanted);
        if (count > 0) {
            done += static_cast<size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // Room that poll() reported can be gone by the time of the write; that is no failure, so
        // the stream stays usable.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // A write of 0 bytes sets no errno, and trying again could loop forever, so it counts as
        // EIO.
        stream.failure = count == 0 ? EIO : errno;
    }
    return done;
}

size_t stream_write_all(Out_Stream& stream, const char* data, size_t length, const Close_Watch& watch)
{
    // Blocked before closing() is asked: a signal that comes between that check and ppoll() stays
    // pending and interrupts the wait, where otherwise it would be counted too early and the wait
    // could go on without end.
    Close_Signals_Blocked blocked;
    size_t done = 0;
    for (;;) {
        // Comes before the check for a close signal, so even a watch that has already ended gets
        // one pass of what the stream takes now.
        done += stream_write_now(stream, data + done, length - done);
        if (done == length || stream.failure != 0 || closing(watch))
            break;
        pollfd out = {stream.fd, POLLOUT, 0};
        // EINTR goes round again: the next pass tells a close signal from any other by the count.
        if (ppoll(&out, 1, nullptr, blocked.allowed()) < 0 && errno != EINTR) {
            stream.failure = errno;
            break;
        }
    }
    return done;
}

int wait_for_streams(int fd, int out, const Close_Watch& watch)
{
    Close_Signals_Blocked blocked;
    for (;;) {
        if (closing(watch))
            return 0;
        pollfd streams[2] = {{fd, POLLIN, 0}, {out, POLLOUT, 0}};
        // With out negative only the first entry is polled.
        int ready = ppoll(streams, out >= 0 ? 2 : 1, nullptr, blocked.allowed());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return -1;
        // Any event counts, hang-up and error too, and fd wins when both are ready.
        if (streams[0].revents != 0)
            return 1;
        if (out >= 0 && streams[1].revents != 0)
            return 2;
    }
}

size_t Text_Writer::write(Out_Stream& stream, const char* text, size_t length)
{
    if (stopped_ || length == 0)
        return 0;
    size_t written =
        watch_ ? stream_write_all(stream, text, length, *watch_) : stream_write_now(stream, text, length);
    // Goes by the last byte written, not the last one given: if only 2 bytes of "ab\n" are taken,
    // the line is still open. Both streams share this flag, as their text is treated as one
    // sequence.
    if (written > 0)
        at_line_start_ = text[written - 1] == '\n';
    if (watch_ && closing(*watch_))
        stopped_ = true;
    return written;
}

size_t Text_Writer::take(const char* text, size_t length)
{
    size_t taken = write(out_, text, length);
    // Standard error that fails costs its marks; this costs the rest.
    if (out_.failure != 0)
        stopped_ = true;
    return taken;
}

// The count is dropped and a failure of err_ does not set stopped_, so the replay goes on without
// this text.
void Text_Writer::take_error_text(const char* text, size_t length)
{
    write(err_, text, length);
}

void Text_Writer::missing(uint64_t length, bool dropped)
{
    const char* line_break = at_line_start_ ? "" : "\n";
    auto bytes = static_cast<unsigned long long>(length);
    char mark[192];
    int count = dropped
                    ? snprintf(mark, sizeof mark,
                               "%skarvosk: %llu bytes of the game's text are missing here: only the newest "
                               "%llu MiB of it are kept\n",
                               line_break, bytes, static_cast<unsigned long long>(KEPT_OUTPUT_CAP >> 20))
                    : snprintf(mark, sizeof mark,
                               "%skarvosk: %llu bytes of the game's text are missing here: they could not be "
                               "kept\n",
                               line_break, bytes);
    // snprintf returns the length the whole mark needs, which may exceed the buffer; at most 191
    // bytes are written, leaving out the NUL.
    if (count > 0)
        write(err_, mark,
              static_cast<size_t>(count) < sizeof mark ? static_cast<size_t>(count) : sizeof mark - 1);
    // The mark ends its line, wherever standard error goes.
    at_line_start_ = true;
}

} // namespace terminal_window
