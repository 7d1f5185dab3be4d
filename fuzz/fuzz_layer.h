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

#include "headless_layer.h"
#include "platform.h"

struct Fuzz_Turn {
    int64_t idle_milliseconds; // how long the loop idles before the line
    int roll;                  // the spawner's roll in that idle turn, 1 to 100
    std::string line;          // the entered line (may hold a NUL)
};

// The box, the input box, standard output and the counter are the
// headless layer's fields.
struct Fuzz_Layer : Headless_State {
    std::vector<Fuzz_Turn> turns;
    size_t next_turn = 0;
    bool line_due = false;

    // The box's text as it must be: box_model[box_model_head..], everything
    // handed to it less the whole oldest lines it had to drop. Checked at
    // every append where it can change (its ends), and whole by the targets.
    std::string box_model;
    size_t box_model_head = 0;
    std::string box_received; // every character handed to the box, drops and all
    bool receiving = true;    // false: box_received is left alone (a target's own fill)
    bool closing_prompt_read = false;
};

Fuzz_Layer& fuzz_layer();
const Platform* fuzz_platform();

// A fresh layer, made the one in use, with the console's counters back at
// the start of a run. The big buffers keep their memory from one input to
// the next: allocating and releasing them for each input cost more than
// the run itself.
void reset_fuzz_layer();

// The box's text as it must be.
std::string_view box_model(const Fuzz_Layer& layer);

// text repeated whole until it reaches at least target characters, into
// line. Made by doubling: a piece of a few characters repeated sixteen
// thousand times one copy at a time cost more than the game's whole turn.
void repeat_text(std::string& line, const char* text, size_t length, size_t target);

// Ends the run with a report that libFuzzer keeps with the input.
[[noreturn]] void fuzz_failure(const char* what);
#define FUZZ_CHECK(condition, what)                                                                          \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            fuzz_failure(what);                                                                              \
    } while (0)

// Whether standard output carries what the box received, apart from a
// single "\n" where the box got "\r\n" at a break; counts those breaks.
bool mirror_matches(const std::string& box_received, const std::string& standard_output, size_t* breaks);
