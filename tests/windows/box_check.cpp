// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The Windows output box appends to its EDIT control and scrolls it by
// difference, instead of setting the whole text and scrolling from the top
// after every piece. This check drives the layer's box and, beside it, a
// twin EDIT control that gets the whole text (SetWindowTextA) and the scroll
// from its first line (EM_LINESCROLL) every time, and demands that the two
// end up the same: text, first visible line, caret, scroll bar and pixels.
//
// Runs under Wine (or Windows) on a display at least 1620 pixels wide, so
// the two windows stand side by side. Prints one line per failed case and
// exits with 1 if there was any.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/box_store.h"
#include "platform/platform.h"
#include "platform/windows/layer.h"

namespace {

struct Twin {
    HWND window;
    HWND edit;
};

HWND find_output_edit(HWND main_window)
{
    for (HWND child = GetWindow(main_window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetWindowLongA(child, GWL_STYLE) & ES_MULTILINE)
            return child;
    }
    return nullptr;
}

// The whole-text box, made exactly as the layer makes its own.
Twin make_reference(HFONT font)
{
    Twin twin;
    twin.window = CreateWindowExA(WS_EX_CLIENTEDGE, "Karvosk", "Karvosk reference", WS_OVERLAPPEDWINDOW, 810,
                                  0, 800, 400, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(twin.window, SW_SHOWNOACTIVATE);
    UpdateWindow(twin.window);
    twin.edit = CreateWindowExA(
        0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY, 10,
        10, 770, 310, twin.window, nullptr, GetModuleHandleA(nullptr), nullptr);
    SendMessageA(twin.edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
    return twin;
}

void pump()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

std::string window_text(HWND edit)
{
    int length = GetWindowTextLengthA(edit);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int copied = GetWindowTextA(edit, text.data(), length + 1);
    text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    return text;
}

std::vector<uint32_t> pixels(HWND edit)
{
    RECT rect;
    GetClientRect(edit, &rect);
    int width = rect.right;
    int height = rect.bottom;
    HDC window_dc = GetDC(edit);
    HDC memory_dc = CreateCompatibleDC(window_dc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory_dc, bitmap);
    BitBlt(memory_dc, 0, 0, width, height, window_dc, 0, 0, SRCCOPY);
    GdiFlush();
    std::vector<uint32_t> result(static_cast<const uint32_t*>(bits),
                                 static_cast<const uint32_t*>(bits) + static_cast<size_t>(width) * height);
    SelectObject(memory_dc, old);
    DeleteObject(bitmap);
    DeleteDC(memory_dc);
    ReleaseDC(edit, window_dc);
    return result;
}

struct Look {
    std::string text;
    LRESULT first_line;
    LRESULT line_count;
    DWORD selection_start;
    DWORD selection_end;
    SCROLLINFO scroll;
    std::vector<uint32_t> image;
};

Look look_at(HWND window, HWND edit)
{
    UpdateWindow(window);
    Look look;
    look.text = window_text(edit);
    look.first_line = SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
    look.line_count = SendMessageA(edit, EM_GETLINECOUNT, 0, 0);
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&look.selection_start),
                 reinterpret_cast<LPARAM>(&look.selection_end));
    look.scroll.cbSize = sizeof look.scroll;
    look.scroll.fMask = SIF_ALL;
    GetScrollInfo(edit, SB_VERT, &look.scroll);
    look.image = pixels(edit);
    return look;
}

int failures = 0;

void fail(const char* name, int step, const char* what, long ours, long theirs)
{
    ++failures;
    std::printf("FAIL %s, step %d: %s is %ld, the whole-text box has %ld\n", name, step, what, ours, theirs);
}

// One piece of what output hands the box: a text and the line count the box
// is then scrolled by.
struct Piece {
    std::string text;
    uint32_t lines;
};

struct Case {
    const char* name;
    std::vector<std::vector<Piece>> turns; // the box is compared after each turn
};

class Checker {
public:
    Checker(const Platform* layer, HWND main_window, Output_Box* box, HWND edit, Twin twin)
        : layer_(layer)
        , main_window_(main_window)
        , box_(box)
        , edit_(edit)
        , twin_(twin)
    {}

    void run(const Case& test)
    {
        int step = 0;
        for (const std::vector<Piece>& turn : test.turns) {
            ++step;
            for (const Piece& piece : turn) {
                layer_->box_append(box_, piece.text.data(), piece.text.size());
                layer_->box_scroll(box_, piece.lines);
                box_store_append(reference_, piece.text.data(), piece.text.size());
                // The reference box gets what every piece would have given.
                // Setting a large text costs a fifth of a second under Wine;
                // as each setting starts afresh from the first line, only
                // the last one of a turn matters there.
                if (box_store_text(reference_).size() < 20000 || &piece == &turn.back()) {
                    SetWindowTextA(twin_.edit, box_store_text(reference_).data());
                    SendMessageA(twin_.edit, EM_LINESCROLL, 0, static_cast<LPARAM>(piece.lines));
                }
            }
            // The loop's next look at the queue is when the layer writes.
            while (layer_->next_event(DEADLINE_NOW) != EVENT_NONE)
                layer_->pass_on_event();
            pump();
            compare(test.name, step);
        }
    }

private:
    void compare(const char* name, int step)
    {
        Look ours = look_at(main_window_, edit_);
        Look theirs = look_at(twin_.window, twin_.edit);
        if (ours.text != theirs.text) {
            size_t at = 0;
            while (at < ours.text.size() && at < theirs.text.size() && ours.text[at] == theirs.text[at])
                ++at;
            fail(name, step, "the text's first difference (at index)", static_cast<long>(at),
                 static_cast<long>(theirs.text.size()));
        }
        if (ours.first_line != theirs.first_line)
            fail(name, step, "the first visible line", static_cast<long>(ours.first_line),
                 static_cast<long>(theirs.first_line));
        if (ours.line_count != theirs.line_count)
            fail(name, step, "the line count", static_cast<long>(ours.line_count),
                 static_cast<long>(theirs.line_count));
        if (ours.selection_start != theirs.selection_start || ours.selection_end != theirs.selection_end)
            fail(name, step, "the caret", static_cast<long>(ours.selection_start),
                 static_cast<long>(theirs.selection_start));
        if (ours.scroll.nPos != theirs.scroll.nPos || ours.scroll.nMax != theirs.scroll.nMax ||
            ours.scroll.nPage != theirs.scroll.nPage)
            fail(name, step, "the scroll bar's position", ours.scroll.nPos, theirs.scroll.nPos);
        if (ours.image != theirs.image) {
            size_t differing = 0;
            for (size_t i = 0; i < ours.image.size() && i < theirs.image.size(); ++i)
                differing += ours.image[i] != theirs.image[i];
            fail(name, step, "the number of differing pixels", static_cast<long>(differing), 0);
        }
    }

    const Platform* layer_;
    HWND main_window_;
    Output_Box* box_;
    HWND edit_;
    Twin twin_;
    Box_Store reference_;
};

// A small deterministic generator, so a failure can be replayed.
uint32_t next_random(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

std::string word(uint32_t& state, size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; ++i)
        text += static_cast<char>('a' + next_random(state) % 26);
    return text;
}

// Turns of mixed pieces: short words, blanks and tabs, line ends, now and
// then a lone line feed or carriage return or a word too long for one line
// of the box (which the control wraps, so it shows more lines than the
// count scrolled by).
std::vector<std::vector<Piece>> mixed_turns(uint32_t seed, int turns, int pieces_per_turn, uint32_t& lines)
{
    uint32_t state = seed;
    std::vector<std::vector<Piece>> result;
    for (int t = 0; t < turns; ++t) {
        std::vector<Piece> turn;
        for (int p = 0; p < pieces_per_turn; ++p) {
            std::string text;
            switch (next_random(state) % 10) {
            case 0:
                text = "\r\n";
                break;
            case 1:
                text = word(state, 150);
                break;
            case 2:
                text = "\t" + word(state, 5) + " \n" + word(state, 3);
                break;
            case 3:
                text = word(state, 7) + "\r" + word(state, 2);
                break;
            default:
                text = word(state, 1 + next_random(state) % 12) + " ";
                break;
            }
            // As output counts them: the line feeds, not the control's wrapping.
            if (text.find('\n') != std::string::npos)
                ++lines;
            turn.push_back({text, lines});
        }
        result.push_back(turn);
    }
    return result;
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    uint32_t lines = 0;

    // The introduction, then an answer: the box does not scroll yet.
    all.push_back({"a few lines",
                   {{{"[Whistling Wind Tavern, Alcove]\r\n", 1}, {"A large table.", 1}, {"\r\n", 2}},
                    {{">", 2}, {"look", 2}, {"\r\n", 3}, {"You see nothing special.", 3}, {"\r\n", 4}}}});
    lines = 4;

    // Enough lines to scroll, one turn at a time.
    {
        Case scrolling{"scrolling to the end", {}};
        for (int t = 0; t < 12; ++t) {
            std::vector<Piece> turn;
            for (int l = 0; l < 5; ++l) {
                ++lines;
                turn.push_back({"line " + std::to_string(lines) + " of the scrolling case\r\n", lines});
            }
            scrolling.turns.push_back(turn);
        }
        all.push_back(scrolling);
    }

    // Long words wrap: the box holds more lines than the count, and the
    // scroll stops short of the end.
    {
        Case wrapped{"wrapped lines, scroll short of the end", {}};
        uint32_t state = 3;
        for (int t = 0; t < 10; ++t) {
            std::vector<Piece> turn;
            for (int l = 0; l < 4; ++l) {
                turn.push_back({word(state, 150), lines});
                turn.push_back({"\r\n", ++lines});
            }
            wrapped.turns.push_back(turn);
        }
        all.push_back(wrapped);
    }
    all.push_back({"mixed pieces", mixed_turns(7, 15, 12, lines)});

    // An empty piece and a scroll without any text.
    all.push_back({"a scroll alone", {{{"", lines}}, {{"", lines + 3}}}});
    lines += 3;

    // Filling the box to its cap, so the oldest lines go from the front.
    {
        Case filling{"the cap drops the oldest lines", {}};
        std::string line(98, 'x');
        for (int t = 0; t < 8; ++t) {
            std::vector<Piece> turn;
            for (int l = 0; l < (t == 0 ? 2500 : 40); ++l) {
                ++lines;
                turn.push_back({std::to_string(lines) + line + "\r\n", lines});
            }
            filling.turns.push_back(turn);
        }
        all.push_back(filling);
    }
    all.push_back({"pieces at the cap", mixed_turns(11, 8, 30, lines)});

    // One text longer than the whole box replaces everything in it.
    {
        std::string huge;
        uint32_t state = 5;
        while (huge.size() < BOX_CAPACITY + 5000)
            huge += word(state, 90) + "\r\n";
        all.push_back(
            {"a text longer than the box", {{{huge, lines + 3000}}, {{"after it\r\n", lines + 3001}}}});
        lines += 3001;
    }
    return all;
}

} // namespace

int main()
{
    const Platform* layer = win32_platform(GetModuleHandleA(nullptr), nullptr, SW_SHOW);
    platform = layer;
    for (int step = STEP_REGISTER_CLASS; step <= STEP_SET_FONT; ++step) {
        if (!layer->window_step(static_cast<Window_Step>(step))) {
            std::printf("FAIL start-up step %d\n", step);
            return 1;
        }
    }
    HWND main_window = FindWindowA("Karvosk", "Karvosk");
    HWND edit = find_output_edit(main_window);
    Output_Box* box = layer->output_box();
    if (!main_window || !edit || !box) {
        std::printf("FAIL the layer's windows were not found\n");
        return 1;
    }
    // WM_GETFONT answers with the handle in its result.
    HFONT font =
        reinterpret_cast<HFONT>(SendMessageA(edit, WM_GETFONT, 0, 0)); // NOLINT(performance-no-int-to-ptr)
    Checker checker(layer, main_window, box, edit, make_reference(font));

    for (const Case& test : cases()) {
        int before = failures;
        checker.run(test);
        std::printf("%s %s\n", failures == before ? "ok  " : "FAIL", test.name);
    }
    std::fflush(stdout);
    return failures ? 1 : 0;
}
