// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Looks at the running game's window from outside, as another program on
// the same desktop: the main window's class, title, styles and size, and the
// two boxes inside it with their classes, styles, ids and places in the
// client area, and which of them has the keyboard focus. Prints one line
// per check and exits with 1 if any failed.

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

int failures = 0;

void check(bool good, const char* what)
{
    if (!good)
        ++failures;
    std::printf("%s %s\n", good ? "ok  " : "FAIL", what);
}

bool has(LONG style, LONG bits)
{
    return (style & bits) == bits;
}

bool lacks(LONG style, LONG bits)
{
    return (style & bits) == 0;
}

struct Box {
    HWND window = nullptr;
    RECT place{}; // in the main window's client coordinates
    LONG style = 0;
    LONG extended = 0;
    int id = -1;
    char class_name[64] = {};
};

Box describe(HWND main_window, HWND child)
{
    Box box;
    box.window = child;
    GetWindowRect(child, &box.place);
    MapWindowPoints(nullptr, main_window, reinterpret_cast<POINT*>(&box.place), 2);
    box.style = GetWindowLongA(child, GWL_STYLE);
    box.extended = GetWindowLongA(child, GWL_EXSTYLE);
    box.id = GetDlgCtrlID(child);
    GetClassNameA(child, box.class_name, sizeof box.class_name);
    return box;
}

bool placed(const Box& box, LONG x, LONG y, LONG width, LONG height)
{
    return box.place.left == x && box.place.top == y && box.place.right - box.place.left == width &&
           box.place.bottom - box.place.top == height;
}

} // namespace

int main()
{
    HWND main_window = FindWindowA("Karvosk", nullptr);
    check(main_window != nullptr, "a window of the class \"Karvosk\" is open");
    if (!main_window)
        return 1;

    char title[64] = {};
    GetWindowTextA(main_window, title, sizeof title);
    check(std::strcmp(title, "Karvosk") == 0, "the main window is titled \"Karvosk\"");
    LONG style = GetWindowLongA(main_window, GWL_STYLE);
    LONG extended = GetWindowLongA(main_window, GWL_EXSTYLE);
    check(has(style, WS_OVERLAPPEDWINDOW | WS_VISIBLE), "the main window is a visible WS_OVERLAPPEDWINDOW");
    check(has(extended, WS_EX_CLIENTEDGE), "the main window has WS_EX_CLIENTEDGE");
    check(GetParent(main_window) == nullptr && GetMenu(main_window) == nullptr,
          "the main window has no parent and no menu");
    RECT frame;
    GetWindowRect(main_window, &frame);
    check(frame.right - frame.left == 800 && frame.bottom - frame.top == 400,
          "the main window is 800 by 400");

    Box output;
    Box input;
    int children = 0;
    for (HWND child = GetWindow(main_window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        ++children;
        Box box = describe(main_window, child);
        if (box.style & ES_MULTILINE)
            output = box;
        else
            input = box;
    }
    check(children == 2, "the main window holds two child windows");
    // The game takes its output box out of sight for the moment it brings
    // it up to date (a millisecond, longer on a busy machine), so a box
    // found so is looked at again, for up to two seconds.
    for (int tries = 0; output.window && !(output.style & WS_VISIBLE) && tries < 200; ++tries) {
        Sleep(10);
        output = describe(main_window, output.window);
    }

    check(_stricmp(output.class_name, "Edit") == 0 && output.id == 0,
          "the output box is an EDIT control, id 0");
    check(has(output.style, WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY),
          "the output box is a visible, read-only, multi-line child with a vertical scroll bar");
    check(lacks(output.style, WS_BORDER | WS_HSCROLL | ES_AUTOHSCROLL) && output.extended == 0,
          "the output box has no border, no horizontal scrolling and no extended style");
    check(placed(output, 10, 10, 770, 310), "the output box is 770 by 310 at 10, 10 of the client area");

    check(_stricmp(input.class_name, "Edit") == 0 && input.id == 0, "the input box is an EDIT control, id 0");
    // An EDIT control takes WS_BORDER out of its style and paints the border
    // itself, so the border is looked for in the screenshot instead.
    check(has(input.style, WS_CHILD | WS_VISIBLE), "the input box is a visible child");
    check(lacks(input.style, ES_MULTILINE | ES_AUTOHSCROLL | ES_READONLY | WS_VSCROLL) && input.extended == 0,
          "the input box is a plain one-line box without horizontal scrolling");
    check(placed(input, 10, 330, 765, 18), "the input box is 765 by 18 at 10, 330 of the client area");

    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    GetGUIThreadInfo(GetWindowThreadProcessId(main_window, nullptr), &thread);
    check(input.window && thread.hwndFocus == input.window, "the input box has the keyboard focus");

    return failures ? 1 : 0;
}
