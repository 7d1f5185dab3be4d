// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The layer's record: the window's operations as the game calls them, and the loop's events made from keys.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <type_traits>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "error.h"
#include "platform/platform.h"
#include "platform/posix/layers.h"
#include "platform/posix/services.h"
#include "platform/terminal/terminal.h"

#include "platform/terminal/curses_wide.h"

namespace terminal_window {

namespace {

constexpr int64_t NANOSECONDS_PER_MILLISECOND = 1000000;

// Memory the window's own bookkeeping asks for and does not get: said once,
// and the window goes on with what it has.
void out_of_memory()
{
    if (window.memory_reported)
        return;
    window.memory_reported = true;
    error("Failed to allocate memory for the terminal window.", "src/platform/terminal/layer", __LINE__);
}

// Each slot has one net for memory that runs short. Most are wrapped
// whole in guarded (below) and give up what they were doing. next_event,
// pass_on_event and message_box go on past a failure instead: a screen
// that cannot be drawn must not end their wait at once, over and over, and
// a line entered with no room left in the history is entered all the same.
// They are not guarded; each of their calls that asks for memory is netted
// here.
template <typename Work>
void with_memory(Work work)
{
    try {
        work();
    } catch (const std::bad_alloc&) {
        out_of_memory();
    }
}

void console_flush();

enum Read_Result {
    READ_NOTHING,
    READ_BYTES,
    READ_HANGUP
};

// A signal has come that the loop has still to act on.
bool signal_to_handle()
{
    return resized || (stop_signal != 0 && !window.stop_reported);
}

// The same, as the wait asks it with the signals held.
bool signal_to_handle_now(const void*)
{
    return signal_to_handle();
}

// Reads what the terminal has, or finds it gone.
Read_Result take_bytes()
{
    char chunk[4096];
    ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
    if (got > 0) {
        with_memory([&] { keys_feed(window.keys, chunk, static_cast<size_t>(got), now_ms()); });
        return READ_BYTES;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return READ_NOTHING;
    return READ_HANGUP;
}

// Waits for bytes from the terminal until the counter reads until (for
// ever, for DEADLINE_NONE) and hands them to the decoder. A signal that
// closes the window or resizes it ends the wait: those signals are held
// back but while the wait itself lasts, so one that comes just before it
// still ends it at once instead of being noticed at the next key. Standard
// output that has more to take wakes the wait as well, and is given it.
Read_Result read_bytes(int64_t until)
{
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGWINCH})
        sigaddset(&held, signal_number);
    Posix_Wait wait;
    wait.read_fd = STDIN_FILENO;
    wait.write_fd = console_waiting(window.console) ? window.console.out.fd : -1;
    wait.deadline = until;
    wait.signals = &held;
    wait.ended = signal_to_handle_now;
    int ready = posix_wait(wait);
    if (ready <= 0)
        return READ_NOTHING;
    if (ready & WAIT_WRITABLE)
        console_flush();
    return (ready & WAIT_READABLE) ? take_bytes() : READ_NOTHING;
}

bool take_key(Key* key)
{
    return keys_take_at(window.keys, now_ms(), key);
}

// The wait ends no later than until, nor than a started sequence is to be
// decided.
int64_t wait_end(int64_t until)
{
    if (!keys_waiting(window.keys))
        return until;
    int64_t deciding = keys_deciding_at(window.keys) * NANOSECONDS_PER_MILLISECOND;
    return deciding < until ? deciding : until;
}

// Carries out a key's effect on the boxes, as the screen is laid out now.
void carry_out(Key_Effect effect, const Key& key)
{
    // An entered line that the history has no room for is entered all the
    // same.
    with_memory([&] { key_effect_apply(effect, key, window.layout, input_line, box_rows, window.focus); });
}

// The screen as the window stands, drawn; a repaint asked for is then done.
void draw()
{
    if (!window.active)
        return;
    draw_screen({window.layout, box_rows, input_line, window.focus, window.keys.utf8, window.repaint});
    window.repaint = false;
    window.dirty = false;
}

// The screen with the message box over it.
void draw_with_message_box(const char* text)
{
    if (!window.active)
        return;
    draw();
    draw_message_box(text);
}

// Keys that belong to the window itself, not to the game.
void window_key(Key_Effect effect, const Key& key)
{
    if (effect == Key_Effect::repaint)
        window.repaint = true;
    else if (effect == Key_Effect::suspend)
        suspend_window();
    else
        carry_out(effect, key);
    window.dirty = true;
}

// What the loop is told of a key; false for a key that gives it no event.
bool key_event(const Key& key, Event* event)
{
    Key_Action action = key_action(key, window.focus);
    switch (action.use) {
    case Key_Use::none:
        return false;
    case Key_Use::window:
        window_key(action.effect, key);
        return false;
    case Key_Use::enter:
        carry_out(action.effect, key);
        *event = EVENT_ENTER;
        return true;
    case Key_Use::stop:
        *event = EVENT_STOP;
        return true;
    case Key_Use::close:
        // The raw terminal gives Ctrl-C as a key; it closes the window.
        stop_signal = SIGINT;
        window.stop_reported = true;
        *event = EVENT_STOP;
        return true;
    case Key_Use::other:
        break;
    }
    window.key_pending = true;
    window.key = key;
    window.key_effect = action.effect;
    *event = EVENT_OTHER_KEY;
    return true;
}

bool window_step(Window_Step)
{
    return window.active;
}

Output_Box* output_box()
{
    // One box, which the layer knows without being told; the handle only
    // has to be its own and not null.
    return reinterpret_cast<Output_Box*>(&box_rows);
}

Event next_event(int64_t deadline)
{
    // What the last command wrote goes out before the loop waits.
    console_flush();
    window.key_pending = false;
    if (!window.active)
        return EVENT_NONE;
    // The wait ends for a key, a signal, a resize, standard output taking
    // more, or the loop's deadline: an idle game wakes only when it has work
    // to do.
    for (;;) {
        if (stop_signal != 0 && !window.stop_reported) {
            window.stop_reported = true;
            return EVENT_STOP;
        }
        if (resized)
            follow_resize();
        Key key;
        while (take_key(&key)) {
            Event event;
            if (key_event(key, &event)) {
                window.dirty = true;
                return event;
            }
        }
        if (window.dirty)
            with_memory(draw);
        if (deadline == DEADLINE_NOW || (deadline != DEADLINE_NONE && posix_now_ns() >= deadline))
            return EVENT_NONE;
        if (read_bytes(wait_end(deadline)) == READ_HANGUP) {
            window.hung_up = true;
            if (!window.stop_reported) {
                window.stop_reported = true;
                stop_signal = SIGHUP;
                return EVENT_STOP;
            }
            return EVENT_NONE;
        }
    }
}

void pass_on_event()
{
    if (!window.key_pending)
        return;
    window.key_pending = false;
    // The effect was decided in the box the key was pressed in: one pressed
    // in the read-only output box goes nowhere, even though the focus has
    // since moved on to the input box.
    carry_out(window.key_effect, window.key);
    window.dirty = true;
}

int exit_code()
{
    return 0;
}

bool input_has_focus()
{
    return window.focus == FOCUS_INPUT;
}

bool focus_input()
{
    if (window.focus != FOCUS_INPUT) {
        window.focus = FOCUS_INPUT;
        window.dirty = true;
    }
    return true;
}

size_t input_text(char* buffer, size_t size)
{
    return line_copy(input_line, buffer, size);
}

void input_clear()
{
    line_clear(input_line);
    window.dirty = true;
}

// cppcheck-suppress [constParameter, constParameterCallback] ; the record's type for every layer
void box_append(Output_Box* box, const char* text, size_t length)
{
    if (box == nullptr)
        return;
    // First: what was added before memory ran short is shown all the same.
    window.dirty = true;
    rows_add_text(box_rows, text, length, layout_view_height(window.layout));
}

// The game asks to be scrolled by the number of line breaks it has made,
// which is where its last line is when every line fits the box. Here lines
// wrap at the terminal's width and old lines are dropped, so the box goes
// to its last line, which is what that scroll is for.
// cppcheck-suppress [constParameter, constParameterCallback] ; the record's type for every layer
void box_scroll(Output_Box* box, uint32_t)
{
    if (box == nullptr)
        return;
    rows_follow_end(box_rows, layout_view_height(window.layout));
    window.dirty = true;
}

void console_flush()
{
    console_drain(window.console, nullptr);
}

void console_write(const char* text, size_t length)
{
    console_add(window.console, text, length);
}

// The closing prompt: the screen is given back, the session's text shown
// on it, and one character read the ordinary way, in the terminal's own
// modes. Standard output elsewhere is given what it takes meanwhile.
int console_read_char()
{
    console_flush();
    bool on_screen = window.active;
    // Keys typed into the window were the window's; a key pressed once the
    // prompt shows is the prompt's, so the window's go before it is shown.
    tcflush(STDIN_FILENO, TCIFLUSH);
    give_back_terminal();
    Close_Watch watch = close_watch(&close_signals);
    if (on_screen)
        console_show_prompt(window.console, window.tty_out, watch);

    int result = -1;
    // A close signal ends the read as at the end of input.
    while (!told_to_end() && close_signals == watch.seen) {
        Posix_Wait wait = close_wait(watch);
        wait.read_fd = STDIN_FILENO;
        if (console_waiting(window.console))
            wait.write_fd = window.console.out.fd;
        int ready = posix_wait(wait);
        if (ready < 0)
            break;
        if ((ready & WAIT_READABLE) == 0) {
            console_flush();
            continue;
        }
        unsigned char character;
        ssize_t got = read(STDIN_FILENO, &character, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 1)
            result = character;
        break;
    }
    // Ended without Enter: what the shell says next starts on a line of
    // its own.
    if (result < 0 && on_screen && !window.hung_up)
        posix_write(window.tty_out, "\n", 1, nullptr);
    // The rest of the line was typed for the prompt too; the shell that
    // reads the terminal next must not take it as a command.
    tcflush(STDIN_FILENO, TCIFLUSH);
    return result;
}

void message_box(const char* text)
{
    if (!window.active) {
        fprintf(stderr, "Error\n%s\n", text);
        fflush(stderr);
        return;
    }
    with_memory([&] { draw_with_message_box(text); });
    // Modal: the game waits here, and no idle turn runs, until the box is
    // closed the ways a message box closes.
    for (;;) {
        if (stop_signal != 0)
            break;
        if (resized) {
            follow_resize();
            with_memory([&] { draw_with_message_box(text); });
        }
        Key key;
        if (take_key(&key)) {
            if (key.kind == Key_Kind::enter || key.kind == Key_Kind::escape ||
                (key.kind == Key_Kind::text && key.length == 1 && key.bytes[0] == ' '))
                break;
            if (key.kind == Key_Kind::control && key.code == CONTROL_C) {
                stop_signal = SIGINT;
                break;
            }
            continue;
        }
        // A started sequence is decided once its delay is over.
        if (read_bytes(wait_end(DEADLINE_NONE)) == READ_HANGUP) {
            window.hung_up = true;
            stop_signal = SIGHUP;
            break;
        }
    }
    window.dirty = true;
    with_memory(draw);
}

} // namespace

namespace {

// A slot's net: whatever memory it asked for and did not get is said once,
// and the game is answered as if nothing had happened.
template <auto function, typename Result, typename... Parameters>
Result guarded_call(Parameters... arguments)
{
    try {
        return function(arguments...);
    } catch (const std::bad_alloc&) {
        out_of_memory();
        if constexpr (!std::is_void_v<Result>)
            return Result{};
    }
}

template <auto function, typename Result, typename... Parameters>
constexpr auto guard(Result (*)(Parameters...))
{
    return &guarded_call<function, Result, Parameters...>;
}

template <auto function>
constexpr auto guarded = guard<function>(function);

} // namespace

const Platform terminal_layer = {
    .window_step = guarded<window_step>,
    .output_box = guarded<output_box>,
    .next_event = next_event,
    .pass_on_event = pass_on_event,
    .exit_code = guarded<exit_code>,
    .input_has_focus = guarded<input_has_focus>,
    .focus_input = guarded<focus_input>,
    .input_text = guarded<input_text>,
    .input_clear = guarded<input_clear>,
    .box_append = guarded<box_append>,
    .box_scroll = guarded<box_scroll>,
    .console_write = guarded<console_write>,
    .console_flush = guarded<console_flush>,
    .console_read_char = guarded<console_read_char>,
    .counter_frequency = posix_counter_frequency,
    .counter_now = posix_counter_now,
    .last_error = posix_last_error,
    .system_error_text = posix_system_error_text,
    .release_error_text = posix_release_error_text,
    .message_box = message_box,
};

} // namespace terminal_window

const Platform* karvosk_window_platform()
{
    return terminal_window::take_terminal();
}
