// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The console while the window has the terminal: standard output kept and given to its reader, standard error held aside, and both shown once the terminal is given back.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/posix/services.h"
#include "platform/terminal/terminal.h"

namespace terminal_window {

namespace {

bool closing(const void* context)
{
    const auto* watch = static_cast<const Close_Watch*>(context);
    return *watch->count != watch->seen;
}

// Text waits for its reader: standard output elsewhere, once it takes more,
// or the terminal, once the window is gone.
bool as_it_comes(const Console& console)
{
    return !console.keep_for_end || console.given_back;
}

void remember_last_write(Console& console, const char* text, size_t length)
{
    size_t kept = length < sizeof console.last_write ? length : sizeof console.last_write;
    memcpy(console.last_write, text + length - kept, kept);
    console.last_write_length = kept;
}

// How much standard error has said so far: a pipe holds all of it unread
// until the terminal is given back.
off_t stderr_length(const Console& console)
{
    if (!console.stderr_piped)
        return lseek(console.captured_stderr, 0, SEEK_CUR);
    int queued = 0;
    return ioctl(console.captured_stderr, FIONREAD, &queued) == 0 ? queued : 0;
}

// Standard error's reports so far are shown before the text that follows.
void mark_stderr(Console& console)
{
    if (console.captured_stderr < 0 || !console.keep_for_end)
        return;
    off_t end = stderr_length(console);
    if (end <= console.stderr_marked)
        return;
    try {
        console.stderr_marks.push_back({kept_output_end(console.kept), end});
    } catch (const std::bad_alloc&) {
        // No room for one more place: the new reports are shown with the
        // ones before them, early rather than never.
        if (!console.stderr_marks.empty())
            console.stderr_marks.back().stderr_end = end;
    }
    console.stderr_marked = end;
}

void replay_stderr(const Console& console, Text_Writer& shown, off_t from, off_t to)
{
    char chunk[4096];
    while (from < to && !shown.stopped()) {
        size_t wanted =
            static_cast<size_t>(to - from) < sizeof chunk ? static_cast<size_t>(to - from) : sizeof chunk;
        // The pipe is read in order, from its start, once.
        ssize_t got = console.stderr_piped ? read(console.captured_stderr, chunk, wanted)
                                           : pread(console.captured_stderr, chunk, wanted, from);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        shown.take_error_text(chunk, static_cast<size_t>(got));
        from += got;
    }
}

} // namespace

Close_Watch close_watch(const volatile sig_atomic_t* count)
{
    Close_Watch watch;
    watch.count = count;
    watch.seen = *count;
    sigemptyset(&watch.signals);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&watch.signals, signal_number);
    return watch;
}

Posix_Wait close_wait(const Close_Watch& watch)
{
    Posix_Wait wait;
    wait.signals = &watch.signals;
    wait.ended = closing;
    wait.context = &watch;
    return wait;
}

size_t Text_Writer::write(Posix_Output& stream, const char* text, size_t length)
{
    if (stopped_ || length == 0)
        return 0;
    Posix_Wait room;
    if (watch_)
        room = close_wait(*watch_);
    size_t written = posix_write(stream, text, length, watch_ ? &room : nullptr);
    if (written > 0)
        at_line_start_ = text[written - 1] == '\n';
    if (watch_ && closing(watch_))
        stopped_ = true;
    return written;
}

size_t Text_Writer::take(const char* text, size_t length)
{
    if (untold_.length > 0) {
        // A writer that may not wait tells of the gap only once the text
        // after it goes too: until then the gap may still grow.
        if (!watch_ && posix_takes_more(out_) <= 0)
            return 0;
        tell_missing();
    }
    size_t taken = write(out_, text, length);
    // Standard error that fails costs its marks; this costs the rest.
    if (out_.failure != 0)
        stopped_ = true;
    return taken;
}

void Text_Writer::take_error_text(const char* text, size_t length)
{
    tell_missing();
    write(err_, text, length);
}

void Text_Writer::missing(uint64_t length, bool dropped)
{
    untold_.dropped = untold_.length > 0 ? untold_.dropped && dropped : dropped;
    untold_.length += length;
}

void Text_Writer::tell_missing()
{
    if (untold_.length == 0)
        return;
    const char* line_break = at_line_start_ ? "" : "\n";
    auto bytes = static_cast<unsigned long long>(untold_.length);
    char mark[192];
    int count = untold_.dropped
                    ? snprintf(mark, sizeof mark,
                               "%skarvosk: %llu bytes of the game's text are missing here: only the newest "
                               "%llu MiB of it are kept\n",
                               line_break, bytes, static_cast<unsigned long long>(KEPT_OUTPUT_CAP >> 20))
                    : snprintf(mark, sizeof mark,
                               "%skarvosk: %llu bytes of the game's text are missing here: they could not be "
                               "kept\n",
                               line_break, bytes);
    untold_ = {};
    if (count > 0)
        write(err_, mark,
              static_cast<size_t>(count) < sizeof mark ? static_cast<size_t>(count) : sizeof mark - 1);
    // The mark ends its line, wherever standard error goes.
    at_line_start_ = true;
}

void console_open(Console& console, bool stdout_is_terminal, bool stderr_is_terminal)
{
    console.keep_for_end = stdout_is_terminal;
    if (!console.keep_for_end) {
        console.out = posix_output(STDOUT_FILENO);
        console.out_lost = console.out.failure != 0;
    }
    // First, so that the reports have a place should descriptors run
    // short: the kept output that gets none says so in a report.
    if (stderr_is_terminal)
        console_capture_stderr(console);
    // Should no file be made, the first text that cannot be kept says so.
    if (!console.out_lost)
        kept_output_open(console.kept);
}

// Standard error's reports are small, so they are captured in memory, where
// a full or small $TMPDIR cannot lose them: in a memfd, or where there is
// none, in a pipe that holds them unread until the terminal is given back.
// Its writes never wait: a pipe that is full (a megabyte of reports) drops
// what does not fit rather than stopping the game.
void console_capture_stderr(Console& console)
{
    int capture = memory_scratch_file();
    int writer = capture;
    bool piped = false;
    if (capture < 0) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        capture = ends[0];
        writer = ends[1];
        piped = true;
        fcntl(capture, F_SETPIPE_SZ, 1 << 20);
        fcntl(writer, F_SETFL, fcntl(writer, F_GETFL) | O_NONBLOCK);
    }
    int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    fflush(stderr);
    if (saved < 0 || dup2(writer, STDERR_FILENO) < 0) {
        if (saved >= 0)
            close(saved);
        close(capture);
        if (writer != capture)
            close(writer);
        return;
    }
    if (writer != capture)
        close(writer);
    console.saved_stderr = saved;
    console.captured_stderr = capture;
    console.stderr_piped = piped;
}

void console_add(Console& console, const char* text, size_t length)
{
    remember_last_write(console, text, length);
    if (console.out_lost)
        return;
    if (as_it_comes(console)) {
        // Before the gathered text would go to the file: what standard
        // output takes at once never needs to.
        if (console.kept.buffered + length >= console.kept.piece)
            console_drain(console, nullptr);
    } else {
        mark_stderr(console);
    }
    kept_output_add(console.kept, text, length);
    if (console.given_back)
        console_drain(console, nullptr);
}

bool console_waiting(const Console& console)
{
    return !console.out_lost && as_it_comes(console) && console.sent < kept_output_end(console.kept);
}

void console_drain(Console& console, const Close_Watch* watch)
{
    // A fatal signal that comes while standard output is being written
    // leaves the rest to the write it interrupted.
    if (console.draining || !console_waiting(console))
        return;
    console.draining = 1;
    Posix_Output error_stream = posix_output(console.error_fd);
    Text_Writer writer(console.out, error_stream, watch, console.untold);
    console.sent = kept_output_replay(console.kept, console.sent, kept_output_end(console.kept), writer);
    if (console.out.failure != 0) {
        // Standard output that takes no more is let go; the game plays on.
        console.out_lost = true;
        console.sent = kept_output_end(console.kept);
    }
    kept_output_release(console.kept, console.sent);
    console.draining = 0;
}

void console_hand_back(Console& console, Posix_Output& terminal, const Close_Watch& watch)
{
    off_t stderr_end = 0;
    if (console.captured_stderr >= 0) {
        stderr_end = stderr_length(console);
        dup2(console.saved_stderr, STDERR_FILENO);
    }
    // Standard error is this terminal when it was captured.
    Posix_Output error_stream = console.captured_stderr >= 0 ? terminal : posix_output(STDERR_FILENO);
    Missing_Text untold;
    Text_Writer shown(terminal, error_stream, &watch, untold);
    if (console.keep_for_end && console.kept.lost > 0) {
        // Before the text, which ends with the closing prompt.
        char notice[160];
        int length =
            snprintf(notice, sizeof notice,
                     "karvosk: %llu bytes of the game's text could not be kept and are missing below\n",
                     static_cast<unsigned long long>(console.kept.lost));
        if (length > 0)
            shown.take_error_text(notice, static_cast<size_t>(length));
    }
    uint64_t shown_to = 0;
    off_t stderr_shown = 0;
    for (const Stderr_Mark& mark : console.stderr_marks) {
        kept_output_replay(console.kept, shown_to, mark.kept_at, shown);
        shown_to = mark.kept_at;
        replay_stderr(console, shown, stderr_shown, static_cast<off_t>(mark.stderr_end));
        stderr_shown = static_cast<off_t>(mark.stderr_end);
    }
    if (console.keep_for_end) {
        kept_output_replay(console.kept, shown_to, kept_output_end(console.kept), shown);
        // Shown, or given up on: from here on standard output is written as
        // it comes, to the terminal that no longer blocks.
        console.sent = kept_output_end(console.kept);
        kept_output_release(console.kept, console.sent);
        console.out = terminal;
    }
    if (console.captured_stderr >= 0)
        replay_stderr(console, shown, stderr_shown, stderr_end);
    shown.tell_missing();
    if (shown.stopped())
        console.replay_cut = true;
    console.given_back = true;
}

void console_show_prompt(const Console& console, Posix_Output& terminal, const Close_Watch& watch)
{
    if (console.keep_for_end || console.replay_cut)
        return;
    Posix_Wait room = close_wait(watch);
    posix_write(terminal, console.last_write, console.last_write_length, &room);
}

void console_finish(Console& console, const Close_Watch* watch)
{
    console_drain(console, watch);
    Posix_Output error_stream = posix_output(console.error_fd);
    if (console.untold.length > 0 && !console.out_lost) {
        // The text ended in a gap, which no text after it has told of.
        Text_Writer writer(console.out, error_stream, watch, console.untold);
        writer.tell_missing();
    }
    if (!console_waiting(console))
        return;
    char notice[128];
    int length = snprintf(notice, sizeof notice,
                          "karvosk: %llu bytes of the game's text were never read from standard output\n",
                          static_cast<unsigned long long>(kept_output_end(console.kept) - console.sent));
    if (length > 0)
        posix_write(error_stream, notice, static_cast<size_t>(length), nullptr);
}

} // namespace terminal_window
