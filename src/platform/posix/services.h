// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The clock, the wait, the system's error texts and the writer for
// standard output, as both Linux layers use them.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "platform/platform.h"

bool posix_counter_frequency(int64_t* frequency);
bool posix_counter_now(int64_t* count);
// The counter's reading in nanoseconds; 0, which every deadline has passed,
// when the clock cannot be read.
int64_t posix_now_ns();
unsigned long posix_last_error();
char* posix_system_error_text(unsigned long code);
void posix_release_error_text(char* text);

// What a wait watches. Every field may be left as it is.
struct Posix_Wait {
    int read_fd = -1;                  // ends the wait when it has bytes, or hangs up; -1: not watched
    int write_fd = -1;                 // ends the wait when it takes more (or fails); -1: not watched
    int64_t deadline = DEADLINE_NONE;  // on the counter's clock (posix_counter_now); DEADLINE_NONE: no end
    const sigset_t* signals = nullptr; // held back but while the wait itself lasts; null: none
    // Looked at with those signals held, just before waiting: true ends the
    // wait at once, so a signal caught between the caller's last look and
    // the wait still ends it.
    bool (*ended)(const void* context) = nullptr;
    const void* context = nullptr;
};
constexpr int WAIT_READABLE = 1;
constexpr int WAIT_WRITABLE = 2;
// Waits as wait says. Returns WAIT_READABLE and/or WAIT_WRITABLE for the
// descriptors that are ready; 0 at the deadline, for a signal, or when
// ended() said so; -1 when the wait itself failed. The deadline is kept by
// a timer set to it on the counter's clock, to some microseconds however
// busy the game's cores, and never by reading the clock.
int posix_wait(const Posix_Wait& wait);

// A descriptor written to, and the errno that ended writing to it for good
// (EPIPE when the reader has gone, ENOSPC, EIO, EBADF, ...).
struct Posix_Output {
    int fd = -1;
    // Never block in write(): the descriptor is asked with poll() whether
    // it takes more, then given at most a pipe's PIPE_BUF, which a pipe
    // takes whole. For a descriptor that could block (a pipe or terminal
    // left blocking) when the writer must stay free for signals.
    bool ask_first = false;
    int failure = 0;
};

// fd as a writer that must never block in write() sees it: a regular file
// or a descriptor set not to block can be given anything at once.
Posix_Output posix_output(int fd);
// Whether out takes more now: 1 yes, 0 not yet, -1 failed (out.failure is
// set then). A reader that has gone shows as ready, so the write that
// follows says what went wrong.
int posix_takes_more(Posix_Output& out);
// Writes data to out and returns the bytes written. Without a wait, only
// what out takes now; with one, everything, waiting for room as the wait
// says (its write_fd is out's), unless out fails or the wait's ended()
// says to stop. A short write is continued and an interrupted one retried.
// SIGPIPE must be ignored for EPIPE to come back here.
size_t posix_write(Posix_Output& out, const char* data, size_t length, const Posix_Wait* wait);
// A wait for room for as long as it takes.
extern const Posix_Wait POSIX_WAIT_FOREVER;
