// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The clock, the system's error texts and the writer for standard output,
// as both Linux layers use them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

bool posix_counter_frequency(int64_t* frequency);
bool posix_counter_now(int64_t* count);
// The milliseconds until the counter reaches deadline (a reading of
// posix_counter_now, or DEADLINE_NONE), rounded up, and at most most_ms
// when most_ms is not negative; -1 for a wait without end.
int posix_milliseconds_until(int64_t deadline, int most_ms);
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
