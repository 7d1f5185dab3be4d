// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The tests' window layer: scripted events over the headless layer, every call recorded.
#include "fake_platform.h"

#include "command.h"

#include <cstdlib>
#include <cstring>

namespace {

// Null until fake() or reset_fake() makes one. The functions below read it without a check, so one
// of those two has to run before the layer is used.
Fake_Platform* state = nullptr;

void record(const std::string& call)
{
    state->calls.push_back(call);
}

bool window_step(Window_Step step)
{
    record("window_step " + std::to_string(step));
    return state->failing_steps.count(step) == 0;
}

// The call and its deadline are logged before the script is looked at, so turns answered by the
// headless layer after the script has run out are in deadlines too.
Event next_event(int64_t deadline)
{
    record("next_event");
    state->deadlines.push_back(deadline);
    if (state->events.empty())
        return headless::next_event(deadline);
    Fake_Event event = state->events.front();
    state->events.pop_front();
    // Only an enter event replaces the input box's text; other kinds leave what was there, even
    // though they carry an empty string.
    if (event.kind == EVENT_ENTER)
        state->input_box = event.input;
    // Only a real point in time moves the counter: with a deadline of 500 it then reads 500, while
    // the two special values leave it alone, as there is no moment to wait for.
    if (event.until_deadline && deadline != DEADLINE_NONE && deadline != DEADLINE_NOW)
        state->counter = deadline;
    return event.kind;
}

void pass_on_event()
{
    record("pass_on_event");
}

int exit_code()
{
    record("exit_code");
    return headless::exit_code();
}

bool input_has_focus()
{
    record("input_has_focus");
    return state->input_focused;
}

bool focus_input()
{
    record("focus_input");
    if (state->focus_succeeds)
        state->input_focused = true;
    // A refused focus leaves input_focused as it was, so a later input_has_focus() gives the same
    // answer as before.
    return state->focus_succeeds;
}

size_t input_text(char* buffer, size_t size)
{
    record("input_text");
    return headless::input_text(buffer, size);
}

void input_clear()
{
    record("input_clear");
    headless::input_clear();
}

void box_append(Output_Box* box, const char* text, size_t length)
{
    record("box_append");
    headless::box_append(box, text, length);
}

void box_scroll(Output_Box*, uint32_t lines)
{
    record("box_scroll " + std::to_string(lines));
    state->scrolls.push_back(lines);
}

void console_write(const char* text, size_t length)
{
    record("console_write");
    headless::console_write(text, length);
}

void console_flush()
{
    record("console_flush");
}

int console_read_char()
{
    record("console_read_char");
    return headless::console_read_char();
}

bool counter_frequency(int64_t* frequency)
{
    record("counter_frequency");
    if (state->frequency_fails)
        return false;
    return headless::counter_frequency(frequency);
}

bool counter_now(int64_t* count)
{
    record("counter_now");
    // The counted failures are used up first: with failing_readings at 2 and counter_fails false,
    // two readings fail and the third reaches the headless counter.
    if (state->failing_readings > 0) {
        --state->failing_readings;
        return false;
    }
    if (state->counter_fails)
        return false;
    return headless::counter_now(count);
}

unsigned long last_error()
{
    record("last_error");
    return state->error_code;
}

char* system_error_text(unsigned long)
{
    record("system_error_text");
    // Hands out a copy on the heap, so error_text itself stays with the fake and can be asked for
    // again.
    return state->has_error_text ? strdup(state->error_text.c_str()) : nullptr;
}

void release_error_text(char* text)
{
    record("release_error_text");
    ++state->released_error_texts;
    headless::release_error_text(text);
}

void message_box(const char* text)
{
    record("message_box");
    state->message_boxes.push_back(text);
}

// output_box goes straight to the headless function, so asking for the box leaves no entry in
// calls.
const Platform layer = {
    .window_step = window_step,
    .output_box = headless::output_box,
    .next_event = next_event,
    .pass_on_event = pass_on_event,
    .exit_code = exit_code,
    .input_has_focus = input_has_focus,
    .focus_input = focus_input,
    .input_text = input_text,
    .input_clear = input_clear,
    .box_append = box_append,
    .box_scroll = box_scroll,
    .console_write = console_write,
    .console_flush = console_flush,
    .console_read_char = console_read_char,
    .counter_frequency = counter_frequency,
    .counter_now = counter_now,
    .last_error = last_error,
    .system_error_text = system_error_text,
    .release_error_text = release_error_text,
    .message_box = message_box,
};

} // namespace

Fake_Platform& fake()
{
    if (!state) {
        state = new Fake_Platform;
        use_headless_state(state);
        reset_console();
    }
    return *state;
}

// Deletes the old fake, so a reference kept from an earlier fake() is dangling afterwards. The
// headless functions must be given the new object at once, since they worked on the deleted one.
void reset_fake()
{
    delete state;
    state = new Fake_Platform;
    use_headless_state(state);
    reset_console();
}

const Platform* fake_platform()
{
    // Called for its side effect: a state must exist before anyone can call through the layer.
    fake();
    return &layer;
}

void use_fake()
{
    reset_fake();
    platform = fake_platform();
}
