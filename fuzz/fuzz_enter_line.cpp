// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Whole runs from a fresh starting world: entered lines, with idle turns
// between them whose length and spawner roll the input chooses, so goblins
// wander in, items move and attacks run, and the run ends with teardown.
//
// The input is split at its line feeds into turns. A turn's first byte is
// the idle time before its line in tenths of a second, its second byte the
// spawner's roll (byte % 100 + 1; 240 and above also stretch the line to
// about the input box's 16383 characters), and the rest is the line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_layer.h"
#include "platform/platform.h"

namespace {

// The line of a turn, added to lines: the text as it stands, or (for a
// control byte of 240 and above) repeated to about the input box's 16383
// characters. A line that long costs as much as a hundred short ones, so
// it is one turn in sixteen, not one in four.
void add_line(std::string& lines, const char* text, size_t length, uint8_t control)
{
    if (length == 0 || control < 240)
        lines.append(text, length);
    else
        append_repeated(lines, text, length, 16300 + static_cast<size_t>(control - 240) * 40);
}

void read_turns(const uint8_t* data, size_t size, Fuzz_Layer& layer)
{
    const char* text = reinterpret_cast<const char*>(data);
    size_t start = 0;
    while (start < size) {
        const void* found = memchr(text + start, '\n', size - start);
        size_t end = found ? static_cast<size_t>(static_cast<const char*>(found) - text) : size;
        Fuzz_Turn turn{0, 100, layer.lines.size(), 0};
        if (end > start)
            turn.idle_milliseconds = int64_t{static_cast<uint8_t>(text[start])} * 100;
        if (end - start >= 2) {
            uint8_t control = static_cast<uint8_t>(text[start + 1]);
            turn.roll = control % 100 + 1;
            add_line(layer.lines, text + start + 2, end - start - 2, control);
            turn.line_length = layer.lines.size() - turn.line_start;
        }
        layer.turns.push_back(turn);
        start = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    reset_fuzz_layer();
    Fuzz_Layer& layer = fuzz_layer();
    read_turns(data, size, layer);

    FUZZ_CHECK(run_game(fuzz_platform()) == 0, "the run ended with another exit code");
    FUZZ_CHECK(layer.closing_prompt_read, "the run ended without its closing prompt");

    std::string& out = layer.standard_output;
    // To see what an input plays: KARVOSK_FUZZ_SHOW=1 fuzz_enter_line FILE
    static const bool show = getenv("KARVOSK_FUZZ_SHOW") != nullptr;
    if (show)
        fwrite(out.data(), 1, out.size(), stdout);

    static const std::string prompt = "\nPress Enter to quit...";
    FUZZ_CHECK(out.size() >= prompt.size() &&
                   out.compare(out.size() - prompt.size(), prompt.size(), prompt) == 0,
               "the closing prompt is not the last thing written");
    out.resize(out.size() - prompt.size());
    size_t breaks = 0;
    FUZZ_CHECK(mirror_matches(box_received(layer), out, &breaks),
               "standard output differs from what the box received");
    FUZZ_CHECK(same_text(box_store_text(layer.box), box_model(layer)),
               "the box differs from what it was given");
    return 0;
}
