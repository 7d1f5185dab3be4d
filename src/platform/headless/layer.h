// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The window layer without a window, which the test fake, the fuzz targets,
// the benchmarks and the number check build on. It keeps the box as the
// Linux layers do, hands out a scripted input box, standard input and
// counter, gathers standard output, and answers every start-up step and
// every focus request with success.
//
// A layer built on it points the slots where it records or scripts at its
// own functions and every other slot at the one here, best by starting from
// a copy of headless_layer. Its state derives from Headless_State, so the
// slots here find the fields they use.
//
// Plain C++ and the standard library only: it is built for Linux, for
// Windows (run under Wine without a display) and for the web page alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/box_store.h"
#include "platform/platform.h"

struct Headless_State {
    Box_Store box;
    std::string input_box;       // what input_text hands out
    std::string standard_output; // every character console_write was given
    std::string standard_input;  // what console_read_char hands out
    bool stop_sent = false;      // next_event: EVENT_STOP once, then EVENT_NONE

    int64_t frequency = 1000; // counts per second
    int64_t counter = 0;      // the next reading
    int64_t counter_step = 0; // added after every reading

    int exit_code = 0;

    std::string box_text() const { return std::string(box_store_text(box)); }
};

// Makes state the one the slots below act on. The caller keeps state alive,
// and puts the console's counters back (reset_console) where a run starts.
void use_headless_state(Headless_State* state);
Headless_State& headless_state();

namespace headless {

bool window_step(Window_Step step);
Output_Box* output_box();
Event next_event(int64_t deadline);
void pass_on_event();
int exit_code();
bool input_has_focus();
bool focus_input();
size_t input_text(char* buffer, size_t size);
void input_clear();
void box_append(Output_Box* box, const char* text, size_t length);
void box_scroll(Output_Box* box, uint32_t lines);
void console_write(const char* text, size_t length);
void console_flush();
int console_read_char();
bool counter_frequency(int64_t* frequency);
bool counter_now(int64_t* count);
unsigned long last_error();
char* system_error_text(unsigned long code);
void release_error_text(char* text);
void message_box(const char* text);

} // namespace headless

// Every slot as above: a run that stops at its first message. A layer that
// changes a few slots starts from a copy of it and sets only those.
inline constexpr Platform headless_layer = {
    .window_step = headless::window_step,
    .output_box = headless::output_box,
    .next_event = headless::next_event,
    .pass_on_event = headless::pass_on_event,
    .exit_code = headless::exit_code,
    .input_has_focus = headless::input_has_focus,
    .focus_input = headless::focus_input,
    .input_text = headless::input_text,
    .input_clear = headless::input_clear,
    .box_append = headless::box_append,
    .box_scroll = headless::box_scroll,
    .console_write = headless::console_write,
    .console_flush = headless::console_flush,
    .console_read_char = headless::console_read_char,
    .counter_frequency = headless::counter_frequency,
    .counter_now = headless::counter_now,
    .last_error = headless::last_error,
    .system_error_text = headless::system_error_text,
    .release_error_text = headless::release_error_text,
    .message_box = headless::message_box,
};
