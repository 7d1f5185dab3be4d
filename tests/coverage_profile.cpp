// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The coverage build's profile writer: one file per process, whatever file-size limit the test set.
//
// scripts/coverage links it into every program of its build in place of the
// profile runtime's own start-up. Each process then writes its counts to a
// file of its own in KARVOSK_PROFILE_DIR, named by program, process and
// start time, since process numbers come round again over a whole run of
// the tests. Where the test limited the size of files (the kept output's
// test plays under `ulimit -f 1`, which would cut the profile off) the
// counts go into numbered pieces no larger than the limit, NAME.profraw.N,
// which scripts/coverage joins. Without the variable nothing is written, so
// the programs the build itself runs leave no files.
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" {
// Defined here, the runtime's own start-up is not linked in; its writer is.
int __llvm_profile_runtime;
void __llvm_profile_initialize_file(void);
void __llvm_profile_set_filename(const char* name);
int __llvm_profile_write_file(void);
uint64_t __llvm_profile_get_size_for_buffer(void);
int __llvm_profile_write_buffer(char* buffer);
}

namespace {

char name[4096];

bool write_piece(int number, const char* data, size_t length)
{
    char piece_name[sizeof name + 16];
    snprintf(piece_name, sizeof piece_name, "%s.%d", name, number);
    int fd = open(piece_name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool written = write(fd, data, length) == static_cast<ssize_t>(length);
    close(fd);
    return written;
}

void write_profile()
{
    rlimit limit = {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        __llvm_profile_write_file();
        return;
    }
    size_t size = __llvm_profile_get_size_for_buffer();
    char* buffer = static_cast<char*>(malloc(size));
    if (!buffer || __llvm_profile_write_buffer(buffer) != 0) {
        free(buffer);
        return;
    }
    size_t piece = limit.rlim_cur;
    for (size_t at = 0, number = 0; at < size; at += piece, ++number) {
        if (!write_piece(static_cast<int>(number), buffer + at, size - at < piece ? size - at : piece))
            break;
    }
    free(buffer);
}

[[gnu::constructor]] void start_profile()
{
    const char* folder = getenv("KARVOSK_PROFILE_DIR");
    if (!folder || folder[0] == '\0')
        return;
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    snprintf(name, sizeof name, "%s/%s.%ld.%lld.%09ld.profraw", folder, program_invocation_short_name,
             static_cast<long>(getpid()), static_cast<long long>(now.tv_sec), now.tv_nsec);
    __llvm_profile_initialize_file();
    __llvm_profile_set_filename(name);
    atexit(write_profile);
}

} // namespace
