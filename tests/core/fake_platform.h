// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// A window layer for tests: it plays back scripted events and records every
// call the game makes, so tests can check what reached the box, standard
// output, the message box and the counter, and in which order.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "platform/headless/layer.h"
#include "platform/platform.h"

struct Fake_Event {
    Event kind;
    std::string input;           // the input box's text when the event is taken
    bool until_deadline = false; // the counter moves on to the deadline given, as a layer that waited
};

// The fields it shares with every headless layer (the box, the input box,
// standard output and input, the counter, the exit code) are in
// Headless_State.
struct Fake_Platform : Headless_State {
    // Scripted: what next_event returns in turn. Once the script runs out
    // the fake stops the game (EVENT_STOP once, then EVENT_NONE), so no test
    // loops forever.
    std::deque<Fake_Event> events;

    bool input_focused = true;
    bool focus_succeeds = true;
    std::set<Window_Step> failing_steps;

    std::vector<uint32_t> scrolls;
    std::vector<int64_t> deadlines; // what each next_event was given

    bool frequency_fails = false;
    bool counter_fails = false;
    int failing_readings = 0; // how many of the next readings fail, before counter_fails counts

    unsigned long error_code = 0;
    bool has_error_text = true;
    std::string error_text = "The system's text.";
    std::vector<std::string> message_boxes;
    int released_error_texts = 0;

    // Every call by name, with its argument where it has a small one:
    // "window_step 3", "next_event", "box_append", "box_scroll 4",
    // "console_write", "console_flush", "console_read_char", "message_box", ...
    std::vector<std::string> calls;

    void enter(const std::string& line) { events.push_back({EVENT_ENTER, line}); }
    void push(Event kind) { events.push_back({kind, ""}); }
    // An idle turn that comes when the layer has waited out its deadline.
    void wait_out() { events.push_back({EVENT_NONE, "", true}); }
};

// The one fake in use. reset_fake() gives a fresh one and also resets the
// console's column and line counters, so every test starts from column 0.
Fake_Platform& fake();
void reset_fake();
const Platform* fake_platform();

// Makes the fake the layer in use without running the game, for tests that
// call the core's functions directly.
void use_fake();
