// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The kept output: standard output kept in an unlinked scratch file while the window covers the terminal, and streamed back at the end.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "error.h"
#include "platform/posix/services.h"
#include "platform/terminal/terminal.h"

namespace terminal_window {

namespace {

// Text is gathered and written to the file in pieces of this size.
constexpr size_t PIECE = size_t{64} * 1024;

int above_standard_streams(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

void flush_piece(Kept_Output& kept)
{
    if (kept.buffer.empty())
        return;
    if (kept.fd >= 0 && posix_write_all(kept.fd, kept.buffer.data(), kept.buffer.size()) == 0) {
        kept.written += kept.buffer.size();
    } else {
        // What part of the piece reached the file is not known for sure;
        // the file is cut back to where it was, and the piece counted lost.
        if (kept.fd >= 0 && ftruncate(kept.fd, static_cast<off_t>(kept.written)) == 0)
            lseek(kept.fd, static_cast<off_t>(kept.written), SEEK_SET);
        kept.lost_text.push_back({kept.written + kept.lost, kept.buffer.size()});
        kept.lost += kept.buffer.size();
        if (!kept.reported) {
            kept.reported = true;
            error("Failed to keep the game's text for the end of the session.",
                  "src/platform/terminal/kept_output", __LINE__);
        }
    }
    kept.buffer.clear();
}

// Where a position in the text as written falls in what was kept: the
// file, then the buffer.
uint64_t kept_offset(const Kept_Output& kept, uint64_t at)
{
    uint64_t before = 0;
    for (const Lost_Text& lost : kept.lost_text) {
        if (lost.at >= at)
            break;
        before += at < lost.at + lost.length ? at - lost.at : lost.length;
    }
    return at - before;
}

} // namespace

int make_scratch_file()
{
    const char* folder = getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0')
        folder = "/tmp";
    int fd = open(folder, O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without unnamed files: a named one, unlinked at once.
        std::string name = std::string(folder) + "/karvosk-XXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            unlink(name.c_str());
    }
    if (fd < 0) {
        if (FILE* file = tmpfile()) {
            fd = fcntl(fileno(file), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            fclose(file);
        }
    }
    // Pages of a memfd are memory all the same, so it comes last.
    if (fd < 0)
        fd = memfd_create("karvosk", MFD_CLOEXEC);
    return above_standard_streams(fd);
}

bool kept_output_open(Kept_Output& kept)
{
    kept_output_use(kept, make_scratch_file());
    return kept.fd >= 0;
}

void kept_output_use(Kept_Output& kept, int fd)
{
    kept.fd = fd;
    kept.buffer.reserve(PIECE);
}

void kept_output_add(Kept_Output& kept, const char* text, size_t length)
{
    while (length > 0) {
        size_t room = PIECE - kept.buffer.size();
        size_t taken = length < room ? length : room;
        kept.buffer.append(text, taken);
        text += taken;
        length -= taken;
        if (kept.buffer.size() == PIECE)
            flush_piece(kept);
    }
}

uint64_t kept_output_end(const Kept_Output& kept)
{
    return kept.written + kept.lost + kept.buffer.size();
}

bool kept_output_replay(Kept_Output& kept, uint64_t from, uint64_t to, int fd)
{
    uint64_t end = kept_output_end(kept);
    if (to > end)
        to = end;
    if (from >= to)
        return true;
    from = kept_offset(kept, from);
    to = kept_offset(kept, to);
    // Small enough for the stack a fatal signal's handler runs on.
    char chunk[8192];
    uint64_t in_file = to < kept.written ? to : kept.written;
    while (from < in_file && kept.fd >= 0) {
        size_t wanted = in_file - from < sizeof chunk ? static_cast<size_t>(in_file - from) : sizeof chunk;
        ssize_t got = pread(kept.fd, chunk, wanted, static_cast<off_t>(from));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (posix_write_all(fd, chunk, static_cast<size_t>(got)) != 0)
            return false;
        from += static_cast<uint64_t>(got);
    }
    // The newest text is still in memory, and comes from there: a file
    // that takes no more cannot cost the last words, the closing prompt
    // among them.
    if (from < kept.written)
        from = kept.written;
    if (from < to) {
        size_t at = static_cast<size_t>(from - kept.written);
        if (posix_write_all(fd, kept.buffer.data() + at, static_cast<size_t>(to - from)) != 0)
            return false;
    }
    return true;
}

void kept_output_close(Kept_Output& kept)
{
    if (kept.fd >= 0)
        close(kept.fd);
    kept.fd = -1;
    kept.buffer.clear();
    kept.buffer.shrink_to_fit();
}

} // namespace terminal_window
