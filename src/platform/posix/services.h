// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The clock, the system's error texts and the writer for standard output,
// as both Linux layers use them.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "platform/platform.h"

bool posix_counter_frequency(int64_t* frequency);
bool posix_counter_now(int64_t* count);
// The time left until the counter reaches deadline, to the nanosecond, as
// ppoll() takes it (zero once it has passed); false for a wait without end
// (DEADLINE_NONE, or a clock that cannot be read).
bool posix_time_until(int64_t deadline, timespec* left);
// Waits until fd has bytes to read, the counter reaches deadline
// (DEADLINE_NONE: no end) or the signal signal_number (0: none) is caught;
// 1 when fd is ready, 0 at the deadline, -1 for the signal or a failed
// wait. The caller counts the signal in *caught from its handler and has
// acted on seen of them: one caught before the wait, even between the
// caller's last look and the wait, ends it at once, since the signal is
// held back while the count is looked at and let through only by the wait.
int posix_wait_for_input(int fd, int64_t deadline, int signal_number, const volatile sig_atomic_t* caught,
                         sig_atomic_t seen);
unsigned long posix_last_error();
char* posix_system_error_text(unsigned long code);
void posix_release_error_text(char* text);

// Writes all length bytes of data to fd, whatever kind of descriptor it is:
// a short write is continued, an interrupted one retried, and a full
// non-blocking descriptor (EAGAIN) is waited on with poll() until it takes
// more, never retried in a loop. Returns 0 once every byte is written, or
// the errno of the failure that stopped it (EPIPE when the reader has gone,
// ENOSPC, EIO, EBADF, ...). written, when given, receives the bytes written
// before that failure. SIGPIPE must be ignored for EPIPE to come back here.
int posix_write_all(int fd, const char* data, size_t length, size_t* written = nullptr);
