// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// A window layer for the fuzz targets, on the headless layer: no clock, no
// recording of calls, so that an input runs in microseconds. It plays back scripted
// turns (an idle turn of a chosen length with a chosen spawner roll, then an
// entered line) and keeps what reached the box and standard output since
// the target last looked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/layer.h"
#include "platform/platform.h"

struct Fuzz_Turn {
    int64_t idle_milliseconds; // how long the loop idles before the line
    int roll;                  // the spawner's roll in that idle turn, 1 to 100
    size_t line_start;         // the entered line (may hold a NUL), in lines
    size_t line_length;
};

// The box, the input box, standard output and the counter are the
// headless layer's fields.
struct Fuzz_Layer : Headless_State {
    std::vector<Fuzz_Turn> turns;
    std::string lines; // every turn's line, one after another
    size_t next_turn = 0;
    bool line_due = false;

    // Every character handed to the box since the input began, drops and
    // all, kept once for both views of it below.
    std::string box_given;
    // The box's text as it must be starts here: everything handed to it
    // less the whole oldest lines it had to drop. Checked at every append
    // where it can change (its ends), and whole by the targets.
    size_t box_model_head = 0;
    // What standard output must mirror starts here (a target moves it on
    // past its own fill and past what it has already compared).
    size_t received_head = 0;
    bool closing_prompt_read = false;
};

Fuzz_Layer& fuzz_layer();
const Platform* fuzz_platform();

// A fresh layer, made the one in use, with the console's counters back at
// the start of a run. The big buffers keep their memory from one input to
// the next: allocating and releasing them for each input would cost more
// than the run itself.
void reset_fuzz_layer();

// The box's text as it must be, and what standard output must mirror.
std::string_view box_model(const Fuzz_Layer& layer);
std::string_view box_received(const Fuzz_Layer& layer);

// text repeated whole until it reaches at least target characters, added
// to the end of out (text must not lie in out). Made by doubling: a piece
// of a few characters repeated sixteen thousand times one copy at a time
// would cost more than the game's whole turn.
void append_repeated(std::string& out, const char* text, size_t length, size_t target);

// Ends the run with a report that libFuzzer keeps with the input.
[[noreturn]] void fuzz_failure(const char* what);
#define FUZZ_CHECK(condition, what) ((condition) ? static_cast<void>(0) : fuzz_failure(what))

// How many characters a and b have in common at their start, of the n
// both hold, and whether two texts are the same. The checks compare with
// these rather than memcmp: through the sanitizer's memcmp every compare
// would also feed the fuzzer's table of compared values and check both
// ranges again, which costs more than the game's own turn.
size_t common_start(const char* a, const char* b, size_t n);
bool same_text(std::string_view a, std::string_view b);

// Whether standard output carries what the box received, apart from a
// single "\n" where the box got "\r\n" at a break; counts those breaks.
bool mirror_matches(std::string_view box_received, std::string_view standard_output, size_t* breaks);
