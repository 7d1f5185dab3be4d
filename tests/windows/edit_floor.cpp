// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The floor the window's box is timed against: the least a program with
// the same window can do for one entered "health". The same main window,
// input box and output box (class, styles, size, font and text limit), the
// same answer appended at the end of the box with its oldest whole lines
// cut at the same cap, the box left scrolled to its end and repainted once;
// nothing of the game, no standard output. Timed as karvosk_box_bench
// times the game: from the Enter key's posted message until UpdateWindow
// has returned, with the box nearly empty and nearly full. It prints its
// figures on standard error in the benchmark's words.
//
//   wine karvosk_edit_floor.exe

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

constexpr int RUNS = 15;
// The most characters the game's box holds.
constexpr size_t CAPACITY = 262143;

// What the game writes for "health" from the start of a line, its echo
// and its closing line end included: for the starting player the same
// text every time.
const char* const ANSWER = ">health\r\n"
                           "You are slightly battered.\r\n"
                           "You are full of energy.\r\n"
                           "Your forehead is cut, your chest is torn apart, your right hand is bruised and "
                           "your left foot is \r\n"
                           "bleeding.\r\n"
                           "\r\n";

HWND main_window;
HWND input;
HWND box;
// The length of each whole line in the box, the oldest first, with its
// line end, and all of them together: where the cut falls.
std::deque<size_t> lines;
size_t box_length;

double now_milliseconds()
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

LRESULT CALLBACK window_procedure(HWND window, UINT code, WPARAM wparam, LPARAM lparam)
{
    if (code == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, code, wparam, lparam);
}

// Appends text (whole lines) at the end of the box, first cutting as many
// of its oldest lines as keep it within the cap; the control scrolls to
// its caret, at the end. The box is hidden from drawing meanwhile and
// repainted once: a visible control draws every change as it makes it,
// its themed scroll bar too (about 6 ms a time under Wine), and the EDIT
// control's own WM_SETREDRAW does not stop that, the default one does.
void append(const char* text)
{
    size_t length = strlen(text);
    size_t cut = 0;
    while (box_length - cut + length > CAPACITY && !lines.empty()) {
        cut += lines.front();
        lines.pop_front();
    }
    DefWindowProcA(box, WM_SETREDRAW, FALSE, 0);
    if (cut > 0) {
        SendMessageA(box, EM_SETSEL, 0, static_cast<LPARAM>(cut));
        SendMessageA(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
        box_length -= cut;
    }
    SendMessageA(box, EM_SETSEL, static_cast<WPARAM>(box_length), static_cast<LPARAM>(box_length));
    SendMessageA(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
    box_length += length;
    for (const char* line = text; *line != '\0';) {
        const char* end = strstr(line, "\r\n");
        size_t line_length = end ? static_cast<size_t>(end - line) + 2 : strlen(line);
        lines.push_back(line_length);
        line += line_length;
    }
    DefWindowProcA(box, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(box, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE);
}

void drain()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

double enter()
{
    SetWindowTextA(input, "health");
    drain();
    PostMessageA(input, WM_KEYDOWN, VK_RETURN, 1);
    double start = now_milliseconds();
    MSG message;
    for (;;) {
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            continue;
        if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN)
            break;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    SetWindowTextA(input, "");
    append(ANSWER);
    TranslateMessage(&message);
    DispatchMessageA(&message);
    drain();
    UpdateWindow(main_window);
    return now_milliseconds() - start;
}

struct Figures {
    double median;
    double worst;
};

Figures measure()
{
    std::vector<double> times;
    times.reserve(RUNS);
    for (int run = 0; run < RUNS; ++run)
        times.push_back(enter());
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

} // namespace

int main()
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    window_class.hbrBackground =
        reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1); // NOLINT(performance-no-int-to-ptr)
    window_class.lpszClassName = "Karvosk";
    window_class.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);
    if (!RegisterClassExA(&window_class))
        return 1;
    main_window = CreateWindowExA(WS_EX_CLIENTEDGE, "Karvosk", "Karvosk", WS_OVERLAPPEDWINDOW, 0, 0, 800, 400,
                                  nullptr, nullptr, instance, nullptr);
    if (!main_window)
        return 1;
    ShowWindow(main_window, SW_SHOW);
    UpdateWindow(main_window);
    input = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 330, 765, 18, main_window,
                            nullptr, instance, nullptr);
    box = CreateWindowExA(0, "EDIT", "",
                          WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY,
                          10, 10, 770, 310, main_window, nullptr, instance, nullptr);
    if (!input || !box)
        return 1;
    SendMessageA(box, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    HFONT font =
        CreateFontA(14, 7, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Courier New");
    SendMessageA(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
    SetFocus(input);
    // The game's introduction, as the box holds it before the first command.
    append("[Whistling Wind Tavern, Alcove]\r\n"
           "A large mahogany table sits in the center of the room.  Two dwarves are arguing about metals in "
           "the\r\n"
           "corner.  You notice a person shrouded in dark cloth, clearly not wanting to be seen.\r\n"
           "Obvious exits: none\r\n");
    drain();

    size_t empty_length = box_length;
    Figures empty = measure();

    // Filled as the benchmark fills the game's box, to just short of the cap.
    std::string filler(97, 'x');
    filler += "\r\n";
    while (box_length + 1000 < CAPACITY) {
        std::string lines_200;
        for (int i = 0; i < 200; ++i)
            lines_200 += filler;
        append(lines_200.c_str());
        drain();
    }
    size_t full_length = box_length;
    Figures full = measure();

    std::fprintf(stderr, "floor: health, box from %zu characters: median %.1f ms, worst %.1f ms\n",
                 empty_length, empty.median, empty.worst);
    std::fprintf(stderr, "floor: health, box from %zu characters (cap %zu): median %.1f ms, worst %.1f ms\n",
                 full_length, CAPACITY, full.median, full.worst);
    DestroyWindow(main_window);
    return 0;
}
