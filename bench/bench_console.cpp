// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// What a command costs, and whether that cost depends on how much the
// output box already holds. The figure that matters is the ratio of the
// nearly full box to the empty one: the box store must keep it near 1.
//
// The layer here keeps the box as the Linux layers do, throws standard
// output away and reads the Linux program's clock, so the figures are the
// core's and the box store's alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "command.h"
#include "main.h"
#include "platform/box_store.h"
#include "platform/headless/layer.h"
#include "platform/platform.h"
#include "platform/posix/services.h"

namespace {

Headless_State bench_state;
Box_Store& box_store = bench_state.box;

// Standard output is thrown away, where the headless layer would gather it
// for the whole run.
void console_write(const char* text, size_t length)
{
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(length);
}

// The headless layer, with standard output thrown away and the real clock.
constexpr Platform bench_record()
{
    Platform record = headless_layer;
    record.console_write = console_write;
    record.counter_frequency = posix_counter_frequency;
    record.counter_now = posix_counter_now;
    return record;
}

constexpr Platform layer = bench_record();

enum Fill {
    EMPTY,
    HALF,
    NEARLY_FULL
};

// The box's text before a run: lines as the game writes them, up to the
// fill asked for.
std::string box_text_for(Fill fill)
{
    size_t size = fill == EMPTY ? 0 : fill == HALF ? BOX_CAPACITY / 2 : BOX_CAPACITY - 256;
    static const std::string line =
        "Your forehead is cut, your chest is torn apart, your right hand is bruised and\r\n";
    std::string text;
    while (text.size() + line.size() <= size)
        text += line;
    return text;
}

// Keeps the box at its fill for the whole run: an empty or half-full box
// is set back once a run has added 16384 characters; a nearly full one is
// left to reach its cap and drop its oldest lines, as in a long game.
class Box_Fill {
public:
    explicit Box_Fill(Fill fill)
        : fill_(fill)
        , text_(box_text_for(fill))
    {
        use_headless_state(&bench_state);
        platform = &layer;
        set_back();
    }

    void keep(benchmark::State& state)
    {
        if (fill_ == NEARLY_FULL || box_store_text(box_store).size() < text_.size() + 16384)
            return;
        state.PauseTiming();
        set_back();
        state.ResumeTiming();
    }

private:
    void set_back()
    {
        // assign() keeps the buffer's capacity, so no run pays for growing it.
        box_store.buffer.assign(text_);
        box_store.head = 0;
        reset_console();
    }

    Fill fill_;
    std::string text_;
};

void output_line(benchmark::State& state, Fill fill)
{
    Box_Fill box_fill(fill);
    Output_Box* box = platform->output_box();
    // Sixty characters, as a line of an answer.
    static const char sixty[] = "The goblin eyes the mahogany table and the two arguing dwarf";
    static_assert(sizeof sixty - 1 == 60);
    for (auto _ : state) {
        output(box, "%s\r\n", sixty);
        box_fill.keep(state);
    }
    state.SetItemsProcessed(state.iterations());
}

// The whole of one entered "health": the echo, the parse, the report and
// the line end the loop writes after every command.
void health_command(benchmark::State& state, Fill fill)
{
    Box_Fill box_fill(fill);
    Output_Box* box = platform->output_box();
    World world = build_starting_world(box);
    int32_t running = 1;
    char line[INPUT_CAPACITY + 1];
    for (auto _ : state) {
        strcpy(line, "health");
        output(box, ">");
        output(box, "%s", line);
        output(box, "\r\n");
        int32_t id = process_input(line);
        dispatch_command(id, box, world.player, line, &running);
        output(box, "\r\n");
        box_fill.keep(state);
    }
    tear_down(world);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(output_line, empty_box, EMPTY);
BENCHMARK_CAPTURE(output_line, half_full_box, HALF);
BENCHMARK_CAPTURE(output_line, nearly_full_box, NEARLY_FULL);
BENCHMARK_CAPTURE(health_command, empty_box, EMPTY);
BENCHMARK_CAPTURE(health_command, half_full_box, HALF);
BENCHMARK_CAPTURE(health_command, nearly_full_box, NEARLY_FULL);

void parse_line(benchmark::State& state)
{
    static const char* const lines[] = {
        "health", "  look \t goblin", "wear first boots", "attack goblin", "stand", "xyzzy",
    };
    char line[64];
    size_t next = 0;
    for (auto _ : state) {
        strcpy(line, lines[next]);
        next = (next + 1) % (sizeof lines / sizeof lines[0]);
        benchmark::DoNotOptimize(process_input(line));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(parse_line);

// One idle turn as the loop runs it: read the counter, work out the
// milliseconds since the last turn, run the spawner pass.
void idle_turn(benchmark::State& state)
{
    // cppcheck-suppress unreadVariable ; it sets the layer and the box up
    Box_Fill box_fill(EMPTY);
    Output_Box* box = platform->output_box();
    World world = build_starting_world(box);
    int64_t frequency = 0;
    int64_t last_reading = 0;
    platform->counter_frequency(&frequency);
    platform->counter_now(&last_reading);
    for (auto _ : state) {
        int64_t reading = 0;
        platform->counter_now(&reading);
        int64_t difference = reading - last_reading;
        last_reading = reading;
        double counts_times_1000 = static_cast<double>(difference * 1000.0L);
        double elapsed = static_cast<double>(counts_times_1000 / static_cast<long double>(frequency));
        spawner_pass(world.first_room, elapsed, box, rand);
    }
    tear_down(world);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(idle_turn);

} // namespace
