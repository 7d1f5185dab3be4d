// The deferred mirror: standard output kept in an unlinked scratch file while the window covers the terminal, and streamed back at the end.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "error.h"
#include "posix_services.h"
#include "terminal.h"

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

void flush_piece(Transcript& transcript)
{
    if (transcript.buffer.empty())
        return;
    if (transcript.fd >= 0 &&
        posix_write_all(transcript.fd, transcript.buffer.data(), transcript.buffer.size()) == 0) {
        transcript.written += transcript.buffer.size();
    } else {
        // What part of the piece reached the file is not known for sure;
        // the file is cut back to where it was, and the piece counted lost.
        if (transcript.fd >= 0 && ftruncate(transcript.fd, static_cast<off_t>(transcript.written)) == 0)
            lseek(transcript.fd, static_cast<off_t>(transcript.written), SEEK_SET);
        transcript.lost_text.push_back({transcript.written + transcript.lost, transcript.buffer.size()});
        transcript.lost += transcript.buffer.size();
        if (!transcript.reported) {
            transcript.reported = true;
            error("Failed to keep the game's text for the end of the session.",
                  "src/platform/terminal/transcript", __LINE__);
        }
    }
    transcript.buffer.clear();
}

// Where a position in the text as written falls in what was kept: the
// file, then the buffer.
uint64_t kept_offset(const Transcript& transcript, uint64_t at)
{
    uint64_t before = 0;
    for (const Lost_Text& lost : transcript.lost_text) {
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

bool transcript_open(Transcript& transcript)
{
    transcript_use(transcript, make_scratch_file());
    return transcript.fd >= 0;
}

void transcript_use(Transcript& transcript, int fd)
{
    transcript.fd = fd;
    transcript.buffer.reserve(PIECE);
}

void transcript_add(Transcript& transcript, const char* text, size_t length)
{
    while (length > 0) {
        size_t room = PIECE - transcript.buffer.size();
        size_t taken = length < room ? length : room;
        transcript.buffer.append(text, taken);
        text += taken;
        length -= taken;
        if (transcript.buffer.size() == PIECE)
            flush_piece(transcript);
    }
}

uint64_t transcript_end(const Transcript& transcript)
{
    return transcript.written + transcript.lost + transcript.buffer.size();
}

bool transcript_replay(Transcript& transcript, uint64_t from, uint64_t to, int fd)
{
    uint64_t end = transcript_end(transcript);
    if (to > end)
        to = end;
    if (from >= to)
        return true;
    from = kept_offset(transcript, from);
    to = kept_offset(transcript, to);
    // Small enough for the stack a fatal signal's handler runs on.
    char chunk[8192];
    uint64_t in_file = to < transcript.written ? to : transcript.written;
    while (from < in_file && transcript.fd >= 0) {
        size_t wanted = in_file - from < sizeof chunk ? static_cast<size_t>(in_file - from) : sizeof chunk;
        ssize_t got = pread(transcript.fd, chunk, wanted, static_cast<off_t>(from));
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
    if (from < transcript.written)
        from = transcript.written;
    if (from < to) {
        size_t at = static_cast<size_t>(from - transcript.written);
        if (posix_write_all(fd, transcript.buffer.data() + at, static_cast<size_t>(to - from)) != 0)
            return false;
    }
    return true;
}

void transcript_close(Transcript& transcript)
{
    if (transcript.fd >= 0)
        close(transcript.fd);
    transcript.fd = -1;
    transcript.buffer.clear();
    transcript.buffer.shrink_to_fit();
}

} // namespace terminal_window
