// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The kept output: standard output held in an unlinked scratch file, a ring of its newest text, and read back in order.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "error.h"
#include "platform/terminal/terminal.h"

namespace terminal_window {

namespace {

// A descriptor on a standard stream's number would take over that stream
// once the stream is closed or moved, as standard error's capture moves it.
int above_standard_streams(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

const char* scratch_folder()
{
    const char* folder = getenv("TMPDIR");
    return folder == nullptr || *folder == '\0' ? "/tmp" : folder;
}

uint64_t smaller(uint64_t a, uint64_t b)
{
    return a < b ? a : b;
}

uint64_t larger(uint64_t a, uint64_t b)
{
    return a > b ? a : b;
}

// The lost stretches that end at or before the oldest text kept can never
// be read again.
void forget_old_losses(Kept_Output& kept)
{
    uint64_t start = kept_output_start(kept);
    size_t old = 0;
    while (old < kept.lost_count && kept.lost_text[old].at + kept.lost_text[old].length <= start)
        ++old;
    if (old == 0)
        return;
    memmove(kept.lost_text, kept.lost_text + old, (kept.lost_count - old) * sizeof kept.lost_text[0]);
    kept.lost_count -= old;
}

void note_loss(Kept_Output& kept, uint64_t at, uint64_t length)
{
    if (length == 0)
        return;
    kept.lost += length;
    if (kept.lost_count > 0) {
        Lost_Text& last = kept.lost_text[kept.lost_count - 1];
        if (last.at + last.length == at) {
            last.length += length;
            return;
        }
    }
    if (kept.lost_count == LOST_TEXT_LIMIT)
        forget_old_losses(kept);
    if (kept.lost_count == LOST_TEXT_LIMIT) {
        // No room to tell this stretch from the last one: the kept text
        // between them goes too, so that nothing missing is read as text.
        Lost_Text& last = kept.lost_text[kept.lost_count - 1];
        last.length = at + length - last.at;
        return;
    }
    kept.lost_text[kept.lost_count++] = {at, length};
}

// Writes text, which belongs at position at, to its place in the ring.
// What the file does not take is lost. A text longer than the ring keeps
// only its end, as the ring would.
void file_text(Kept_Output& kept, const char* text, size_t length, uint64_t at)
{
    if (at < kept.released) {
        uint64_t skipped = smaller(kept.released - at, length);
        text += skipped;
        length -= static_cast<size_t>(skipped);
        at += skipped;
    }
    if (length > kept.cap) {
        size_t older = length - static_cast<size_t>(kept.cap);
        text += older;
        length -= older;
        at += older;
    }
    while (length > 0 && kept.fd >= 0) {
        uint64_t offset = at % kept.cap;
        size_t wanted = static_cast<size_t>(smaller(length, kept.cap - offset));
        ssize_t count = pwrite(kept.fd, text, wanted, static_cast<off_t>(offset));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        text += count;
        length -= static_cast<size_t>(count);
        at += static_cast<uint64_t>(count);
    }
    note_loss(kept, at, length);
}

void file_buffer(Kept_Output& kept)
{
    file_text(kept, kept.buffer, kept.buffered, kept.filed);
    kept.filed += kept.buffered;
    kept.buffered = 0;
}

// The bytes at at that go on a character begun before it: at most three,
// as UTF-8 has. Reads the file in a few bytes on the stack.
uint64_t continuation_bytes(const Kept_Output& kept, uint64_t at, uint64_t to)
{
    unsigned char bytes[3];
    size_t length = static_cast<size_t>(smaller(to - at, sizeof bytes));
    if (length == 0)
        return 0;
    if (at >= kept.filed) {
        length = static_cast<size_t>(smaller(length, kept.filed + kept.buffered - at));
        memcpy(bytes, kept.buffer + (at - kept.filed), length);
    } else {
        uint64_t offset = at % kept.cap;
        length = static_cast<size_t>(smaller(smaller(length, kept.filed - at), kept.cap - offset));
        ssize_t got = pread(kept.fd, bytes, length, static_cast<off_t>(offset));
        length = got > 0 ? static_cast<size_t>(got) : 0;
    }
    size_t count = 0;
    while (count < length && (bytes[count] & 0xc0) == 0x80)
        ++count;
    return count;
}

} // namespace

int unnamed_scratch_file(const char* folder)
{
    return above_standard_streams(open(folder, O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600));
}

int named_scratch_file(const char* folder)
{
    // A file system without unnamed files: a named one, unlinked at once.
    char name[4096];
    if (snprintf(name, sizeof name, "%s/karvosk-XXXXXX", folder) >= static_cast<int>(sizeof name))
        return -1;
    int fd = mkostemp(name, O_CLOEXEC);
    if (fd >= 0)
        unlink(name);
    return above_standard_streams(fd);
}

int library_scratch_file()
{
    FILE* file = tmpfile();
    if (file == nullptr)
        return -1;
    int fd = fcntl(fileno(file), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    fclose(file);
    return fd;
}

int memory_scratch_file()
{
    return above_standard_streams(memfd_create("karvosk", MFD_CLOEXEC));
}

int make_scratch_file()
{
    const char* folder = scratch_folder();
    int fd = unnamed_scratch_file(folder);
    if (fd < 0)
        fd = named_scratch_file(folder);
    if (fd < 0)
        fd = library_scratch_file();
    if (fd < 0)
        fd = memory_scratch_file();
    return fd;
}

bool kept_output_open(Kept_Output& kept)
{
    kept_output_use(kept, make_scratch_file());
    return kept.fd >= 0;
}

void kept_output_use(Kept_Output& kept, int fd)
{
    kept.fd = fd;
    // Without a buffer the text goes to the file as it comes, which costs
    // a write for every text and nothing else.
    kept.buffer = new (std::nothrow) char[kept.piece];
}

void kept_output_add(Kept_Output& kept, const char* text, size_t length)
{
    uint64_t lost_before = kept.lost;
    if (kept.buffer == nullptr) {
        file_text(kept, text, length, kept.filed);
        kept.filed += length;
    }
    while (kept.buffer != nullptr && length > 0) {
        size_t taken = length < kept.piece - kept.buffered ? length : kept.piece - kept.buffered;
        memcpy(kept.buffer + kept.buffered, text, taken);
        kept.buffered += taken;
        text += taken;
        length -= taken;
        if (kept.buffered == kept.piece)
            file_buffer(kept);
    }
    // Told once, and only now that the text is in place: the report has
    // the layer write out what the kept output holds.
    if (kept.lost > lost_before && !kept.reported) {
        kept.reported = true;
        error("Failed to keep the game's text for standard output.", "src/platform/terminal/kept_output",
              __LINE__);
    }
}

uint64_t kept_output_end(const Kept_Output& kept)
{
    return kept.filed + kept.buffered;
}

uint64_t kept_output_start(const Kept_Output& kept)
{
    uint64_t oldest_filed = kept.filed > kept.cap ? kept.filed - kept.cap : 0;
    return larger(oldest_filed, kept.released);
}

void kept_output_release(Kept_Output& kept, uint64_t at)
{
    kept.released = larger(kept.released, smaller(at, kept_output_end(kept)));
}

void kept_output_close(Kept_Output& kept)
{
    if (kept.fd >= 0)
        close(kept.fd);
    kept.fd = -1;
    delete[] kept.buffer;
    kept.buffer = nullptr;
    kept.buffered = 0;
}

uint64_t kept_output_replay(const Kept_Output& kept, uint64_t from, uint64_t to, Replay_Sink& sink)
{
    to = smaller(to, kept_output_end(kept));
    if (from >= to)
        return from;
    uint64_t start = kept_output_start(kept);
    if (from < start) {
        uint64_t gone = smaller(start, to) - from;
        from += gone;
        // Where the cut fell inside a character, the rest of it goes too;
        // text the file never took says nothing of where characters begin.
        uint64_t kept_to = to;
        for (size_t i = 0; i < kept.lost_count; ++i) {
            const Lost_Text& loss = kept.lost_text[i];
            if (loss.at + loss.length > from) {
                kept_to = smaller(kept_to, loss.at > from ? loss.at : from);
                break;
            }
        }
        uint64_t tail = continuation_bytes(kept, from, kept_to);
        sink.missing(gone + tail, true);
        from += tail;
    }
    size_t next_loss = 0;
    // Small enough for the stack a fatal signal's handler runs on.
    char chunk[8192];
    while (from < to) {
        while (next_loss < kept.lost_count &&
               kept.lost_text[next_loss].at + kept.lost_text[next_loss].length <= from)
            ++next_loss;
        uint64_t stretch_end = to;
        if (next_loss < kept.lost_count) {
            const Lost_Text& loss = kept.lost_text[next_loss];
            if (loss.at <= from) {
                uint64_t gone = smaller(loss.at + loss.length, to) - from;
                sink.missing(gone, false);
                from += gone;
                continue;
            }
            stretch_end = smaller(to, loss.at);
        }
        const char* text;
        size_t length;
        if (from >= kept.filed) {
            text = kept.buffer + (from - kept.filed);
            length = static_cast<size_t>(stretch_end - from);
        } else {
            // From the ring, a chunk at a time, never across its end.
            uint64_t offset = from % kept.cap;
            length = static_cast<size_t>(
                smaller(smaller(smaller(stretch_end, kept.filed) - from, sizeof chunk), kept.cap - offset));
            ssize_t got = pread(kept.fd, chunk, length, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                // The file gives back nothing: what it held is missing.
                uint64_t gone = smaller(stretch_end, kept.filed) - from;
                sink.missing(gone, false);
                from += gone;
                continue;
            }
            text = chunk;
            length = static_cast<size_t>(got);
        }
        size_t taken = sink.take(text, length);
        from += taken;
        if (taken < length)
            break;
    }
    return from;
}

} // namespace terminal_window
