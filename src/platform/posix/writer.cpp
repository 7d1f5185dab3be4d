// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The Linux layers' one writer for standard output, the terminal and standard error.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/posix/services.h"

const Posix_Wait POSIX_WAIT_FOREVER = {};

Posix_Output posix_output(int fd)
{
    Posix_Output out;
    out.fd = fd;
    int flags = fcntl(fd, F_GETFL);
    struct stat status;
    // A file on disk never makes a writer wait for a reader.
    bool never_waits =
        (flags >= 0 && (flags & O_NONBLOCK)) || (fstat(fd, &status) == 0 && S_ISREG(status.st_mode));
    out.ask_first = !never_waits;
    if (flags < 0)
        out.failure = EBADF;
    return out;
}

int posix_takes_more(Posix_Output& out)
{
    for (;;) {
        pollfd ready = {out.fd, POLLOUT, 0};
        int count = poll(&ready, 1, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            out.failure = errno;
            return -1;
        }
        if (count > 0 && (ready.revents & POLLNVAL)) {
            out.failure = EBADF;
            return -1;
        }
        return count;
    }
}

size_t posix_write(Posix_Output& out, const char* data, size_t length, const Posix_Wait* wait)
{
    size_t done = 0;
    while (done < length && out.failure == 0) {
        bool full = false;
        if (out.ask_first) {
            int ready = posix_takes_more(out);
            if (ready < 0)
                break;
            full = ready == 0;
        }
        if (!full) {
            size_t wanted = length - done;
            if (out.ask_first && wanted > PIPE_BUF)
                wanted = PIPE_BUF;
            ssize_t count = write(out.fd, data + done, wanted);
            if (count > 0) {
                done += static_cast<size_t>(count);
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                // Nothing taken and no reason given: retrying could only spin.
                out.failure = count == 0 ? EIO : errno;
                break;
            }
        }
        // Full: given up on, or waited for until it takes more, never
        // retried in a loop.
        if (wait == nullptr)
            break;
        Posix_Wait room;
        room.write_fd = out.fd;
        room.signals = wait->signals;
        room.ended = wait->ended;
        room.context = wait->context;
        int ready = posix_wait(room);
        if (ready < 0 && errno != EINTR) {
            out.failure = errno;
            break;
        }
        if (wait->ended != nullptr && wait->ended(wait->context))
            break;
    }
    return done;
}
