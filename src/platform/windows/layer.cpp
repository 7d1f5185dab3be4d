// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The Windows window: the main window's procedure and the real Win32 calls
// behind the platform record.

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "error.h"
#include "platform/box_store.h"
#include "platform/platform.h"
#include "platform/windows/layer.h"

// The output box. The EDIT control shows the text; the shadow copy decides,
// exactly as on Linux, which oldest lines the cap drops, and keeps what the
// control has yet to be told. Appends wait there until the loop next looks
// at the message queue, so that however many pieces one command writes, the
// control is changed and repainted once.
struct Output_Box {
    HWND edit = nullptr;
    Box_Store shadow;
};

LRESULT CALLBACK MainWndProc(HWND window, UINT code, WPARAM wparam, LPARAM lparam);

namespace {

HINSTANCE instance;
HINSTANCE previous_instance;
int show_command;

HWND main_window;
HWND input_box;
HFONT font;
Output_Box output_store;
bool output_exists;

MSG message;

LRESULT send(HWND window, UINT code, WPARAM wparam, LPARAM lparam)
{
    return SendMessageA(window, code, wparam, lparam);
}

// Brings the control up to date with the shadow: the cut at the front, the
// appended text, then the scroll. The scroll is what a fresh SetWindowTextA
// (which leaves the box at its first line with the caret at the start) and
// EM_LINESCROLL would give: EM_LINESCROLL clamps the same target the same
// way from any starting line, so it is asked for the difference.
//
// On the way the control scrolls three times, to the end for the append, to
// the top for the caret, and down to the line the game names. A visible
// control draws each of those, and each append, as it makes it, its themed
// scroll bar alone some 6 ms a time under Wine; the EDIT control's own
// WM_SETREDRAW leaves that drawing on. The default window procedure's takes
// the control out of sight instead (it clears WS_VISIBLE, and leaves focus
// and caret where they are), so nothing is drawn until the one repaint.
void flush_box(Output_Box* box)
{
    if (!box || !box->edit)
        return;
    const Box_Changes& changes = box->shadow.changes;
    std::string_view text = box_store_text(box->shadow);
    // Both end where the shadow's buffer does, so the control gets them
    // with their NUL.
    std::string_view pending = box_store_pending(box->shadow);
    bool changed = changes.rewrite || changes.dropped_characters > 0 || !pending.empty();
    if (!changed && !changes.scroll_owed)
        return;

    DefWindowProcA(box->edit, WM_SETREDRAW, FALSE, 0);
    // Where none of the control's text is kept, one replacement of all of it
    // does what a cut of everything and an append would.
    if (changes.rewrite || (changed && pending.size() == text.size())) {
        send(box->edit, EM_SETSEL, 0, -1);
        send(box->edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.data()));
    } else {
        if (changes.dropped_characters > 0) {
            send(box->edit, EM_SETSEL, 0, static_cast<LPARAM>(changes.dropped_characters));
            send(box->edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
        }
        if (!pending.empty()) {
            // The control now holds the shadow's text up to the pending part.
            size_t shown_length = text.size() - pending.size();
            send(box->edit, EM_SETSEL, static_cast<WPARAM>(shown_length), static_cast<LPARAM>(shown_length));
            send(box->edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(pending.data()));
        }
    }
    send(box->edit, EM_SETSEL, 0, 0);
    LRESULT first = send(box->edit, EM_GETFIRSTVISIBLELINE, 0, 0);
    send(box->edit, EM_LINESCROLL, 0,
         static_cast<LPARAM>(static_cast<int32_t>(changes.scroll_lines) - static_cast<int32_t>(first)));
    DefWindowProcA(box->edit, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(box->edit, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE);

    box_store_shown(box->shadow);
}

bool window_step(Window_Step step)
{
    switch (step) {
    case STEP_REGISTER_CLASS: {
        if (previous_instance)
            return true;
        WNDCLASSEXA window_class{};
        window_class.cbSize = sizeof(WNDCLASSEXA);
        window_class.style = 0;
        window_class.lpfnWndProc = MainWndProc;
        window_class.cbClsExtra = 0;
        window_class.cbWndExtra = 0;
        window_class.hInstance = instance;
        window_class.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
        window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        // A system colour index plus one stands for its brush.
        window_class.hbrBackground =
            reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1); // NOLINT(performance-no-int-to-ptr)
        window_class.lpszMenuName = nullptr;
        window_class.lpszClassName = "Karvosk";
        window_class.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);
        return RegisterClassExA(&window_class) != 0;
    }
    case STEP_CREATE_MAIN_WINDOW:
        main_window = CreateWindowExA(WS_EX_CLIENTEDGE, "Karvosk", "Karvosk", WS_OVERLAPPEDWINDOW, 0, 0, 800,
                                      400, nullptr, nullptr, instance, nullptr);
        return main_window != nullptr;
    case STEP_SHOW_WINDOW:
        ShowWindow(main_window, show_command);
        return true;
    case STEP_UPDATE_WINDOW:
        return UpdateWindow(main_window) != 0;
    case STEP_CREATE_INPUT_BOX:
        input_box = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 330, 765, 18,
                                    main_window, nullptr, instance, nullptr);
        return input_box != nullptr;
    case STEP_CREATE_OUTPUT_BOX: {
        HWND edit = CreateWindowExA(
            0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY,
            10, 10, 770, 310, main_window, nullptr, instance, nullptr);
        if (!edit)
            return false;
        // Appends must never be refused: the shadow keeps the box within
        // its cap, so the control's own limit only has to stay out of the way.
        send(edit, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
        output_store.edit = edit;
        output_exists = true;
        return true;
    }
    case STEP_CREATE_FONT:
        font = CreateFontA(14, 7, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Courier New");
        return font != nullptr;
    case STEP_SET_FONT:
        send(output_store.edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
        return true;
    }
    return false;
}

Output_Box* output_box()
{
    return output_exists ? &output_store : nullptr;
}

// The loop never waits here, whatever the deadline: the queue is looked at
// and, with nothing in it, the idle turn comes at once.
Event next_event(int64_t)
{
    for (;;) {
        // Whatever was written since the last look (the introduction, an
        // idle turn's arrival) reaches the control before anything else.
        flush_box(output_box());
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) != TRUE)
            return EVENT_NONE;
        switch (message.message) {
        case WM_QUIT:
            return EVENT_STOP;
        case WM_KEYDOWN:
            if (message.wParam == VK_RETURN)
                return EVENT_ENTER;
            if (message.wParam == VK_ESCAPE)
                return EVENT_STOP;
            return EVENT_OTHER_KEY;
        default:
            // The loop has nothing to do with any other message but pass it on.
            TranslateMessage(&message);
            DispatchMessageA(&message);
            break;
        }
    }
}

void pass_on_event()
{
    // The answer to an entered line is in the control before the key goes on.
    flush_box(output_box());
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

int exit_code()
{
    return static_cast<int>(message.wParam);
}

bool input_has_focus()
{
    return GetFocus() == input_box;
}

bool focus_input()
{
    return SetFocus(input_box) != nullptr;
}

size_t input_text(char* buffer, size_t size)
{
    int copied = GetWindowTextA(input_box, buffer, static_cast<int>(size));
    if (copied <= 0) {
        if (size > 0)
            buffer[0] = 0;
        return 0;
    }
    return static_cast<size_t>(copied);
}

void input_clear()
{
    SetWindowTextA(input_box, "");
}

void box_append(Output_Box* box, const char* text, size_t length)
{
    if (!box)
        return;
    // The control ends its text at a NUL; the shadow must hold what it shows.
    length = strnlen(text, length);
    if (length == 0)
        return;
    box_store_append(box->shadow, text, length);
}

void box_scroll(Output_Box* box, uint32_t lines)
{
    if (box)
        box_store_scroll(box->shadow, lines);
}

void console_write(const char* text, size_t length)
{
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}

void console_flush()
{
    std::fflush(stdout);
}

int console_read_char()
{
    flush_box(output_box());
    return std::fgetc(stdin);
}

bool counter_frequency(int64_t* frequency)
{
    LARGE_INTEGER value;
    if (!QueryPerformanceFrequency(&value))
        return false;
    *frequency = value.QuadPart;
    return true;
}

bool counter_now(int64_t* count)
{
    LARGE_INTEGER value;
    if (!QueryPerformanceCounter(&value))
        return false;
    *count = value.QuadPart;
    return true;
}

unsigned long last_error()
{
    return GetLastError();
}

char* system_error_text(unsigned long code)
{
    char* text = nullptr;
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0, nullptr);
    if (length == 0) {
        if (text)
            LocalFree(text);
        return nullptr;
    }
    return text;
}

void release_error_text(char* text)
{
    if (text)
        LocalFree(text);
}

void message_box(const char* text)
{
    // The player reads the report against the box as it stands.
    flush_box(output_box());
    MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONERROR | MB_TOPMOST);
}

const Platform layer = {
    .window_step = window_step,
    .output_box = output_box,
    .next_event = next_event,
    .pass_on_event = pass_on_event,
    .exit_code = exit_code,
    .input_has_focus = input_has_focus,
    .focus_input = focus_input,
    .input_text = input_text,
    .input_clear = input_clear,
    .box_append = box_append,
    .box_scroll = box_scroll,
    .console_write = console_write,
    .console_flush = console_flush,
    .console_read_char = console_read_char,
    .counter_frequency = counter_frequency,
    .counter_now = counter_now,
    .last_error = last_error,
    .system_error_text = system_error_text,
    .release_error_text = release_error_text,
    .message_box = message_box,
};

} // namespace

const Platform* win32_platform(void* program, void* previous, int show)
{
    instance = static_cast<HINSTANCE>(program);
    previous_instance = static_cast<HINSTANCE>(previous);
    show_command = show;
    return &layer;
}

void win32_binary_streams()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

LRESULT CALLBACK MainWndProc(HWND window, UINT code, WPARAM wparam, LPARAM lparam)
{
    switch (code) {
    case WM_DESTROY:
        PostQuitMessage(0);
        break;
    case WM_CLOSE:
        if (!DestroyWindow(window))
            report_window_not_destroyed();
        break;
    default:
        break;
    }
    return DefWindowProcA(window, code, wparam, lparam);
}
