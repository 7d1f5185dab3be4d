// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The web page: the platform record filled from the page's window, boxes
// and console (page.js), with the waits handed back to the browser.
//
// The game's loop never waits, but a page that never gives the browser its
// thread back freezes. So the layer's waits (for the font, an idle turn with
// nothing queued, an open message box, the closing prompt) give the thread
// back through Asyncify: the browser paints and delivers keys meanwhile,
// and the loop goes on where it stopped. Each wait ends when what it waits
// for has happened, which the page tells it, and at no other time.
#include <emscripten.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/box_store.h"
#include "platform/platform.h"
#include "platform/web/layer.h"
#include "platform/web/page_event.h"

// The output box: the store decides, exactly as in the other layers, which
// oldest lines the cap drops, and keeps what the page has yet to be told;
// the page is told once per loop turn, and keeps its own copy of the box's
// lines for its textarea.
struct Output_Box {
    Box_Store store;
    bool carriage_return = false; // the last byte taken was a CR, its LF may follow
    std::string textarea_text;    // what the page is told this turn, as its textarea takes it
};

namespace {

// The layer's own error codes, kept for last_error as the system keeps its.
enum Layer_Error : unsigned long {
    LAYER_OK,
    LAYER_NO_ELEMENT,
    LAYER_NO_FOCUS,
    LAYER_NO_FONT,
    LAYER_NO_CLOCK,
};

const char* const layer_error_texts[] = {
    "The operation completed successfully.",         "The page does not hold the element asked for.",
    "The input box cannot take the keyboard focus.", "The output box's font could not be loaded.",
    "The page has no high-resolution clock.",
};

// The counter counts the page's clock, performance.now(), whose unit is the
// millisecond, in microseconds; the idle wait turns a count back into the
// milliseconds of a timer.
constexpr int64_t COUNTS_PER_SECOND = 1000000;
constexpr int64_t COUNTS_PER_MILLISECOND = COUNTS_PER_SECOND / 1000;
// An idle wait that only a key or the close box ends.
constexpr int WAIT_FOR_KEY = -1;
// The longest a browser's timer waits; a later deadline is waited for in
// steps, each ending in an idle turn that finds no attempt due yet.
constexpr int64_t LONGEST_TIMER_MS = INT_MAX;

// clang-format off
EM_JS(int, page_window_step, (int step), { return Karvosk.windowStep(step) ? 1 : 0; });
EM_ASYNC_JS(int, page_font_loaded, (), { return (await Karvosk.fontLoaded()) ? 1 : 0; });
EM_JS(int, page_take_event, (), { return Karvosk.takeEvent(); });
EM_ASYNC_JS(void, page_wait_for_event, (int milliseconds), { await Karvosk.waitForEvent(milliseconds); });
EM_JS(int, page_last_key_code, (), { return Karvosk.lastKeyCode(); });
EM_JS(void, page_destroy_window, (), { Karvosk.destroyWindow(); });
EM_JS(int, page_input_has_focus, (), { return Karvosk.inputHasFocus() ? 1 : 0; });
EM_JS(int, page_focus_input, (), { return Karvosk.focusInput() ? 1 : 0; });
// The input line as UTF-8 into buffer, cut before a character that does not
// fit, and a NUL: what Emscripten's stringToUTF8 does, which its newer
// releases leave out of a program that does not ask for it by name.
EM_JS(size_t, page_input_text, (char* buffer, size_t size), {
    if (size == 0)
        return 0;
    var written = new TextEncoder().encodeInto(Karvosk.inputText(), HEAPU8.subarray(buffer, buffer + size - 1)).written;
    HEAPU8[buffer + written] = 0;
    return written;
});
EM_JS(void, page_input_clear, (), { Karvosk.inputClear(); });
EM_JS(void, page_box_set, (const char* text, size_t length), {
    Karvosk.boxSet(HEAPU8.subarray(text, text + length));
});
EM_JS(void, page_box_drop_lines, (size_t lines), { Karvosk.boxDropLines(lines); });
EM_JS(void, page_box_append, (const char* text, size_t length), {
    Karvosk.boxAppend(HEAPU8.subarray(text, text + length));
});
EM_JS(void, page_box_scroll, (uint32_t lines), { Karvosk.boxScroll(lines); });
EM_JS(void, page_console_write, (const char* text, size_t length), {
    Karvosk.consoleWrite(HEAPU8.subarray(text, text + length));
});
EM_JS(void, page_console_flush, (), { Karvosk.consoleFlush(); });
EM_JS(double, page_clock_ms, (), { return Karvosk.clockMs(); });
EM_ASYNC_JS(void, page_message_box, (const char* text, size_t length), {
    await Karvosk.messageBox(HEAPU8.subarray(text, text + length));
});
EM_ASYNC_JS(void, page_prompt, (), { await Karvosk.prompt(); });
EM_JS(void, page_game_over, (int exit_code), { Karvosk.gameOver(exit_code); });
// clang-format on

Output_Box output_store;
bool output_exists;
bool window_destroyed;
bool quit_posted;
int last_message_code;
unsigned long layer_error = LAYER_OK;

bool failed(Layer_Error code)
{
    layer_error = code;
    return false;
}

// A textarea keeps a line break as a bare LF, so the box's "\r\n" goes to
// the page as LF and a CR that no LF follows shows nothing. The store and
// the page then hold the same line feeds, and a drop of whole lines from
// the store is the same drop from the page's copy.
void take_for_textarea(Output_Box* box, std::string_view text)
{
    box->textarea_text.clear();
    for (char c : text) {
        if (box->carriage_return) {
            box->carriage_return = false;
            if (c == '\n') {
                box->textarea_text.push_back('\n');
                continue;
            }
        }
        if (c == '\r')
            box->carriage_return = true;
        else
            box->textarea_text.push_back(c);
    }
}

// Brings the page up to date: the cut at the front, the appended text,
// then the scroll.
void flush_box(Output_Box* box)
{
    if (!box || window_destroyed)
        return;
    const Box_Changes& changes = box->store.changes;
    bool changed = changes.rewrite || changes.dropped_lines > 0;
    if (changes.rewrite) {
        box->carriage_return = false;
        take_for_textarea(box, box_store_text(box->store));
        page_box_set(box->textarea_text.data(), box->textarea_text.size());
    } else {
        if (changes.dropped_lines > 0)
            page_box_drop_lines(changes.dropped_lines);
        take_for_textarea(box, box_store_pending(box->store));
        if (!box->textarea_text.empty()) {
            page_box_append(box->textarea_text.data(), box->textarea_text.size());
            changed = true;
        }
    }
    if (changed || changes.scroll_owed)
        page_box_scroll(changes.scroll_lines);
    box_store_shown(box->store);
}

bool counter_now(int64_t* count);

// How long an idle wait may last: until the counter reaches deadline, in
// whole milliseconds rounded up, so that the idle turn after it finds the
// attempt due. With no deadline, or no clock to measure it by, only a key
// or the close box ends the wait.
int milliseconds_until(int64_t deadline)
{
    if (deadline == DEADLINE_NOW)
        return 0;
    int64_t now = 0;
    if (deadline == DEADLINE_NONE || !counter_now(&now))
        return WAIT_FOR_KEY;
    if (deadline <= now)
        return 0;
    int64_t milliseconds = (deadline - now - 1) / COUNTS_PER_MILLISECOND + 1;
    return static_cast<int>(milliseconds < LONGEST_TIMER_MS ? milliseconds : LONGEST_TIMER_MS);
}

bool window_step(Window_Step step)
{
    if (step == STEP_CREATE_FONT) {
        // The font arrives in the page as data and is ready after a moment.
        if (!page_window_step(step))
            return failed(LAYER_NO_FONT);
        return page_font_loaded() ? true : failed(LAYER_NO_FONT);
    }
    if (!page_window_step(step))
        return failed(LAYER_NO_ELEMENT);
    if (step == STEP_CREATE_OUTPUT_BOX)
        output_exists = true;
    return true;
}

Output_Box* output_box()
{
    return output_exists ? &output_store : nullptr;
}

Event next_event(int64_t deadline)
{
    for (;;) {
        // Whatever was written since the last look reaches the page first.
        flush_box(output_box());
        page_console_flush();
        if (quit_posted) {
            quit_posted = false;
            last_message_code = 0;
            return EVENT_STOP;
        }
        int event = page_take_event();
        switch (event) {
        case PAGE_NONE: {
            // An idle turn that is due now runs at once; the browser gets
            // its thread back at the wait after it.
            int milliseconds = milliseconds_until(deadline);
            if (milliseconds != 0)
                page_wait_for_event(milliseconds);
            return EVENT_NONE;
        }
        case PAGE_ENTER:
            last_message_code = page_last_key_code();
            return EVENT_ENTER;
        case PAGE_ESCAPE:
            last_message_code = page_last_key_code();
            return EVENT_STOP;
        case PAGE_OTHER_KEY:
            last_message_code = page_last_key_code();
            return EVENT_OTHER_KEY;
        case PAGE_CLOSE:
            // The close box destroys the window, and the destruction posts
            // the quit message that the loop takes next.
            window_destroyed = true;
            page_destroy_window();
            quit_posted = true;
            break;
        default:
            break;
        }
    }
}

void pass_on_event() {}

int exit_code()
{
    return last_message_code;
}

bool input_has_focus()
{
    return page_input_has_focus() != 0;
}

bool focus_input()
{
    return page_focus_input() ? true : failed(LAYER_NO_FOCUS);
}

size_t input_text(char* buffer, size_t size)
{
    if (size == 0)
        return 0;
    return page_input_text(buffer, size);
}

void input_clear()
{
    page_input_clear();
}

void box_append(Output_Box* box, const char* text, size_t length)
{
    if (!box)
        return;
    length = strnlen(text, length);
    if (length == 0)
        return;
    box_store_append(box->store, text, length);
}

void box_scroll(Output_Box* box, uint32_t lines)
{
    if (box)
        box_store_scroll(box->store, lines);
}

// Gathered in the page and shown at the next flush.
void console_write(const char* text, size_t length)
{
    page_console_write(text, length);
}

void console_flush()
{
    page_console_flush();
}

// The closing prompt: Enter anywhere in the page answers it.
int console_read_char()
{
    flush_box(output_box());
    page_console_flush();
    page_prompt();
    return '\n';
}

bool counter_frequency(int64_t* frequency)
{
    if (!(page_clock_ms() >= 0))
        return failed(LAYER_NO_CLOCK);
    *frequency = COUNTS_PER_SECOND;
    return true;
}

bool counter_now(int64_t* count)
{
    double milliseconds = page_clock_ms();
    if (!(milliseconds >= 0 && milliseconds < 9.0e15))
        return failed(LAYER_NO_CLOCK);
    *count = static_cast<int64_t>(milliseconds * static_cast<double>(COUNTS_PER_MILLISECOND));
    return true;
}

unsigned long last_error()
{
    return layer_error;
}

char* system_error_text(unsigned long code)
{
    if (code >= sizeof layer_error_texts / sizeof layer_error_texts[0])
        return nullptr;
    return strdup(layer_error_texts[code]);
}

void release_error_text(char* text)
{
    free(text);
}

// Modal: the loop does not turn until the player has closed the box.
void message_box(const char* text)
{
    flush_box(output_box());
    page_console_flush();
    page_message_box(text, strlen(text));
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

const Platform* web_platform()
{
    return &layer;
}

void web_game_over(int exit_code)
{
    page_console_flush();
    page_game_over(exit_code);
}
