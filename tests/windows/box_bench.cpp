// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// How long one entered "health" takes in the real window, from the Enter
// key's message to the box repainted, with the output box nearly empty and
// nearly full. A benchmark to read, not a test: it prints its figures on
// standard error (standard output carries the game's mirror) and fails only
// when the window cannot be made.
//
//   wine karvosk_box_bench.exe > /dev/null

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "command.h"
#include "main.h"
#include "platform/platform.h"
#include "platform/windows/layer.h"

namespace {

constexpr int RUNS = 15;
constexpr size_t LINE_BUFFER_SIZE = INPUT_CAPACITY + 1;

double now_milliseconds()
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

void drain(const Platform* layer)
{
    while (layer->next_event(DEADLINE_NOW) != EVENT_NONE)
        layer->pass_on_event();
}

// One line typed and entered, handled as the loop handles it; the time runs
// until the window has repainted.
double enter(const Platform* layer, HWND main_window, HWND input, Output_Box* box, Creature* player,
             const char* text)
{
    SetWindowTextA(input, text);
    drain(layer);
    PostMessageA(input, WM_KEYDOWN, VK_RETURN, 1);
    double start = now_milliseconds();
    while (layer->next_event(DEADLINE_NOW) != EVENT_ENTER) {
    }
    char line[LINE_BUFFER_SIZE];
    int32_t running = 1;
    if (layer->input_text(line, sizeof line) > 0) {
        output(box, ">");
        output(box, "%s", line);
        output(box, "\r\n");
        int32_t id = process_input(line);
        dispatch_command(id, box, player, line, &running);
        output(box, "\r\n");
        layer->input_clear();
    }
    layer->pass_on_event();
    drain(layer);
    UpdateWindow(main_window);
    return now_milliseconds() - start;
}

struct Figures {
    double median;
    double worst;
};

Figures measure(const Platform* layer, HWND main_window, HWND input, Output_Box* box, Creature* player)
{
    std::vector<double> times;
    times.reserve(RUNS);
    for (int run = 0; run < RUNS; ++run)
        times.push_back(enter(layer, main_window, input, box, player, "health"));
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

size_t box_length(HWND main_window)
{
    for (HWND child = GetWindow(main_window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetWindowLongA(child, GWL_STYLE) & ES_MULTILINE)
            return static_cast<size_t>(GetWindowTextLengthA(child));
    }
    return 0;
}

} // namespace

int main()
{
    // As WinMain leaves them: the runtime's newline translation would cost
    // the game's writes several milliseconds a command under Wine.
    win32_binary_streams();
    const Platform* layer = win32_platform(GetModuleHandleA(nullptr), nullptr, SW_SHOW);
    platform = layer;
    for (int step = STEP_REGISTER_CLASS; step <= STEP_SET_FONT; ++step) {
        if (!layer->window_step(static_cast<Window_Step>(step))) {
            std::fprintf(stderr, "start-up step %d failed\n", step);
            return 1;
        }
    }
    layer->focus_input();
    HWND input = GetFocus();
    HWND main_window = FindWindowA("Karvosk", "Karvosk");
    Output_Box* box = layer->output_box();
    World world = build_starting_world(box);
    if (!world.player || !input || !main_window) {
        std::fprintf(stderr, "the window or the player could not be made\n");
        return 1;
    }
    drain(layer);

    size_t empty_length = box_length(main_window);
    Figures empty = measure(layer, main_window, input, box, world.player);

    // Fill the box through the game's own output routine, to just short of
    // its cap, so the runs that follow push the oldest lines out.
    char filler[99];
    std::fill(filler, filler + 97, 'x');
    filler[97] = 0;
    while (box_length(main_window) + 1000 < BOX_CAPACITY) {
        for (int i = 0; i < 200; ++i)
            output(box, "%s\r\n", filler);
        drain(layer);
    }
    size_t full_length = box_length(main_window);
    Figures full = measure(layer, main_window, input, box, world.player);

    std::fprintf(stderr, "health, box from %zu characters: median %.1f ms, worst %.1f ms\n", empty_length,
                 empty.median, empty.worst);
    std::fprintf(stderr, "health, box from %zu characters (cap %zu): median %.1f ms, worst %.1f ms\n",
                 full_length, BOX_CAPACITY, full.median, full.worst);
    std::fprintf(stderr, "nearly full / empty: %.2f (median)\n", full.median / empty.median);
    std::fprintf(stderr, "box at the end: %zu characters\n", box_length(main_window));
    tear_down(world);
    return 0;
}
