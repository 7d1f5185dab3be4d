// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Line mode: the game played through standard input and output, for
// scripts, pipes and tests. Every line read is one entered line; the output
// box is never shown, so the player reads its mirror on standard output.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/line_mode/splitter.h"
#include "platform/platform.h"
#include "platform/posix/layers.h"
#include "platform/posix/services.h"

namespace {

// Standard output is gathered up to this much and written in one piece.
constexpr size_t OUTPUT_BOUND = 65536;
// Input that never pauses never lets the game wait, so what is gathered
// also goes out once this long has passed since it last went, whoever waits
// for it at the other end of the pipe.
constexpr int64_t FLUSH_EVERY_NS = 10000000;

struct Gathered_Output {
    char data[OUTPUT_BOUND];
    size_t used;
    bool failed; // standard output is lost: nothing more is written
    int failure; // the errno that lost it
};

struct Line_Mode {
    bool stop_sent;
    bool idle_turn_owed; // an event came since the last idle turn
    bool input_failed;   // standard input could not be read
    int64_t last_flush;  // the counter's reading when gathered output last went
    char input_box[INPUT_CAPACITY + 1];
    size_t input_length;
};

// All of it static: the buffers are too big for a small stack.
Line_Splitter input;
char read_chunk[SPLITTER_READ_SIZE];
Gathered_Output gathered;
Line_Mode state;

// Ctrl-C at a terminal, counted by the signal handler, which is only
// installed there.
volatile sig_atomic_t interrupts = 0;
bool interrupts_handled = false;

void on_interrupt(int)
{
    interrupts = interrupts + 1;
}

// The first failed write ends the run. A reader that has gone (EPIPE) is
// the ordinary end of a pipeline; anything else lost text a script would
// want to know about.
void output_lost(int failure)
{
    gathered.failed = true;
    gathered.failure = failure;
    gathered.used = 0;
    if (failure != EPIPE)
        fprintf(stderr, "karvosk: cannot write standard output: %s\n", strerror(failure));
}

// Standard output may block the game while its reader catches up: line
// mode has nothing else to do meanwhile.
void write_out(const char* text, size_t length)
{
    Posix_Output out = {STDOUT_FILENO};
    posix_write(out, text, length, &POSIX_WAIT_FOREVER);
    if (out.failure != 0)
        output_lost(out.failure);
}

void flush_output()
{
    posix_counter_now(&state.last_flush);
    if (gathered.used == 0 || gathered.failed)
        return;
    size_t used = gathered.used;
    gathered.used = 0;
    write_out(gathered.data, used);
}

// Ctrl-C has come beyond the count *seen the caller has acted on.
bool interrupted_since(const void* seen)
{
    return interrupts != *static_cast<const sig_atomic_t*>(seen);
}

bool must_stop()
{
    return gathered.failed || interrupts > 0;
}

// Reads what standard input has. When nothing is there yet and may_wait,
// what was gathered goes out first (whoever drives the game is waiting for
// it), then the game waits until input comes, the counter reaches deadline
// or Ctrl-C comes beyond the interrupts_seen the caller has acted on.
void read_more(bool may_wait, int64_t deadline, sig_atomic_t interrupts_seen)
{
    if (input.ended)
        return;
    pollfd in = {STDIN_FILENO, POLLIN, 0};
    int ready = poll(&in, 1, 0);
    if (ready == 0 && may_wait) {
        flush_output();
        if (gathered.failed)
            return;
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        Posix_Wait wait;
        wait.read_fd = STDIN_FILENO;
        wait.deadline = deadline;
        if (interrupts_handled) {
            wait.signals = &interrupt;
            wait.ended = interrupted_since;
            wait.context = &interrupts_seen;
        }
        ready = posix_wait(wait);
    }
    if (ready <= 0)
        return; // nothing yet, or a signal came
    ssize_t count = read(STDIN_FILENO, read_chunk, splitter_room(input));
    if (count > 0) {
        splitter_accept(input, read_chunk, static_cast<size_t>(count));
        int64_t now = 0;
        if (posix_counter_now(&now) && now - state.last_flush >= FLUSH_EVERY_NS)
            flush_output();
        return;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (count < 0 && errno != EBADF) {
        int failure = errno;
        flush_output();
        fprintf(stderr, "karvosk: cannot read standard input: %s\n", strerror(failure));
        state.input_failed = true;
    }
    splitter_end(input);
}

bool take_line()
{
    return splitter_take_line(input, state.input_box, sizeof state.input_box, &state.input_length);
}

bool window_step(Window_Step)
{
    return true;
}

// Nothing ever shows or reads this box, so it keeps no text: a copy of its
// last 256 KiB, kept up at every answer, would be work for nobody.
Output_Box* output_box()
{
    return reinterpret_cast<Output_Box*>(&state);
}

Event stop_event()
{
    if (state.stop_sent)
        return EVENT_NONE;
    state.stop_sent = true;
    return EVENT_STOP;
}

// A line that is already waiting is a message in the window's queue: it is
// taken at once, and the idle turn comes only once none is waiting, as in
// the window. The game waits for input only after an idle turn.
Event next_event(int64_t deadline)
{
    // Output that cannot be written, or Ctrl-C, closes the window at once;
    // what is still unread stays unread.
    if (must_stop())
        return stop_event();
    // Once the loop is to stop, its last idle turn comes at once: the lines
    // after quit are not played.
    if (deadline == DEADLINE_NOW)
        return EVENT_NONE;
    if (!take_line()) {
        read_more(!state.idle_turn_owed, deadline, 0);
        if (must_stop())
            return stop_event();
        if (!take_line()) {
            // The end of input closes the window.
            if (input.ended && !state.stop_sent)
                return stop_event();
            state.idle_turn_owed = false;
            return EVENT_NONE;
        }
    }
    state.idle_turn_owed = true;
    return EVENT_ENTER;
}

void pass_on_event() {}

int exit_code()
{
    flush_output();
    if (gathered.failed && gathered.failure != EPIPE)
        return 1;
    return state.input_failed ? 1 : 0;
}

bool input_has_focus()
{
    return true;
}

bool focus_input()
{
    return true;
}

size_t input_text(char* buffer, size_t size)
{
    if (size == 0)
        return 0;
    size_t length = state.input_length < size - 1 ? state.input_length : size - 1;
    memcpy(buffer, state.input_box, length);
    buffer[length] = '\0';
    return length;
}

void input_clear()
{
    state.input_length = 0;
}

// What does not fit the gathered output: what is gathered goes first, then
// this piece is gathered too or, as big as the buffer, written at once.
[[gnu::noinline]] void console_write_past_bound(const char* text, size_t length)
{
    flush_output();
    if (gathered.failed)
        return;
    if (length >= OUTPUT_BOUND) {
        write_out(text, length);
        return;
    }
    memcpy(gathered.data, text, length);
    gathered.used = length;
}

// Every piece of every answer comes here: the common case, a piece that
// fits, is a copy and nothing more.
void console_write(const char* text, size_t length)
{
    if (gathered.failed)
        return;
    if (length > OUTPUT_BOUND - gathered.used) {
        console_write_past_bound(text, length);
        return;
    }
    char* to = gathered.data + gathered.used;
    gathered.used += length;
    // Most pieces are a word or two: two overlapping copies of a fixed size
    // cost less than the call.
    if (length >= 8 && length <= 16) {
        memcpy(to, text, 8);
        memcpy(to + length - 8, text + length - 8, 8);
    } else if (length >= 4 && length < 8) {
        memcpy(to, text, 4);
        memcpy(to + length - 4, text + length - 4, 4);
    } else if (length < 4) {
        for (size_t i = 0; i < length; ++i)
            to[i] = text[i];
    } else {
        memcpy(to, text, length);
    }
}

void console_flush()
{
    flush_output();
}

// The closing prompt's one character. Ctrl-C while it waits ends the wait,
// so a player who pressed it once to close the game can press it again to
// be gone at once. Once output is lost nobody reads the prompt, so it
// reads nothing either: whatever keeps input open must not keep the game.
int console_read_char()
{
    flush_output();
    if (gathered.failed)
        return -1;
    sig_atomic_t interrupts_before = interrupts;
    while (input.start == input.end && !input.ended) {
        read_more(true, DEADLINE_NONE, interrupts_before);
        if (interrupts != interrupts_before)
            return -1;
    }
    return splitter_take_byte(input);
}

// With no window to hold a message box, its report goes to standard error.
void message_box(const char* text)
{
    flush_output();
    fprintf(stderr, "Error\n%s", text);
    fflush(stderr);
}

const Platform layer = {
    .window_step = window_step,
    .output_box = output_box,
    .next_event = next_event,
    .pass_on_event = pass_on_event,
    .exit_code = exit_code,
    .input_has_focus = input_has_focus,
    .focus_input = focus_input,
    .input_text = input_text,
    .input_clear = input_clear,
    .box_append = box_append_none,
    .box_scroll = box_scroll_none,
    .console_write = console_write,
    .console_flush = console_flush,
    .console_read_char = console_read_char,
    .counter_frequency = posix_counter_frequency,
    .counter_now = posix_counter_now,
    .last_error = posix_last_error,
    .system_error_text = posix_system_error_text,
    .release_error_text = posix_release_error_text,
    .message_box = message_box,
};

} // namespace

const Platform* line_mode_platform()
{
    splitter_reset(input);
    // At a terminal Ctrl-C closes the game as closing the window does; in
    // a pipe it keeps its ordinary meaning and ends the program.
    if (isatty(STDIN_FILENO)) {
        struct sigaction action = {};
        action.sa_handler = on_interrupt; // no SA_RESTART: a waiting poll or read returns
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        interrupts_handled = true;
    }
    posix_counter_now(&state.last_flush);
    return &layer;
}
