// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The window layer without a window, which the tests, fuzz targets and benchmarks build on.
#include "platform/headless/layer.h"

#include <cstdlib>
#include <cstring>

namespace {

Headless_State* state = nullptr;

Headless_State& current()
{
    // A layer that forgot to attach its state still gets a working one.
    // cppcheck-suppress unassignedVariable ; its members start as they are
    static Headless_State fallback;
    return state ? *state : fallback;
}

} // namespace

void use_headless_state(Headless_State* new_state)
{
    state = new_state;
}

Headless_State& headless_state()
{
    return current();
}

namespace headless {

bool window_step(Window_Step)
{
    return true;
}

Output_Box* output_box()
{
    return reinterpret_cast<Output_Box*>(&current().box);
}

Event next_event(int64_t)
{
    Headless_State& s = current();
    if (s.stop_sent)
        return EVENT_NONE;
    s.stop_sent = true;
    return EVENT_STOP;
}

void pass_on_event() {}

int exit_code()
{
    return current().exit_code;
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
    const std::string& text = current().input_box;
    size_t length = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    // A text box holds no NUL: its text ends at the first one.
    return strlen(buffer);
}

void input_clear()
{
    current().input_box.clear();
}

void box_append(Output_Box* box, const char* text, size_t length)
{
    box_store_append(*reinterpret_cast<Box_Store*>(box), text, length);
}

void box_scroll(Output_Box*, uint32_t) {}

void console_write(const char* text, size_t length)
{
    current().standard_output.append(text, length);
}

void console_flush() {}

int console_read_char()
{
    std::string& input = current().standard_input;
    if (input.empty())
        return -1;
    unsigned char c = static_cast<unsigned char>(input[0]);
    input.erase(0, 1);
    return c;
}

bool counter_frequency(int64_t* frequency)
{
    *frequency = current().frequency;
    return true;
}

bool counter_now(int64_t* count)
{
    Headless_State& s = current();
    *count = s.counter;
    s.counter += s.counter_step;
    return true;
}

unsigned long last_error()
{
    return 0;
}

char* system_error_text(unsigned long)
{
    return nullptr;
}

void release_error_text(char* text)
{
    free(text);
}

void message_box(const char*) {}

} // namespace headless
