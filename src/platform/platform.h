// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// What the game needs from a window system, and nothing more.
//
// The game core talks to the screen only through this record. Each way of
// playing (the Win32 window, the terminal window, line mode, the headless
// layers of the tests) fills one in, and its entry point hands it to run_game().
#pragma once

#include <cstddef>
#include <cstdint>

// The read-only output box. Opaque to the core: it is only ever handed back
// to the layer that made it.
struct Output_Box;

// The start-up steps that build the window, in the order run_game takes them.
enum Window_Step {
    STEP_REGISTER_CLASS,
    STEP_CREATE_MAIN_WINDOW,
    STEP_SHOW_WINDOW,
    STEP_UPDATE_WINDOW,
    STEP_CREATE_INPUT_BOX,
    STEP_CREATE_OUTPUT_BOX,
    STEP_CREATE_FONT,
    STEP_SET_FONT,
};

// What the loop finds when it asks for the next message.
enum Event {
    EVENT_NONE,      // nothing waiting: time for an idle turn
    EVENT_ENTER,     // Enter: the input box holds a line to take
    EVENT_STOP,      // Escape, or the quit message once the window is gone
    EVENT_OTHER_KEY, // any other key press
};

// One slot of the record: the layer's function for it. A slot has no empty
// value, so a record that leaves a slot out, or sets one to null, does not
// compile, with any compiler; the record is still written as one of plain
// functions, and called as one.
template <typename Signature>
class Slot;

template <typename Result, typename... Parameters>
class Slot<Result(Parameters...)> {
public:
    // cppcheck-suppress noExplicitConstructor ; a record names its functions
    constexpr Slot(Result (*function)(Parameters...))
        : function_(function)
    {}
    Slot(std::nullptr_t) = delete;

    Result operator()(Parameters... arguments) const { return function_(arguments...); }
    // Whether the slot is function, for a slot a layer may fill with a
    // function the core knows does nothing.
    // cppcheck-suppress constParameter ; a function, which has no const
    constexpr bool holds(Result (*function)(Parameters...)) const { return function_ == function; }

private:
    Result (*function_)(Parameters...);
};

struct Platform {
    // Runs one start-up step; false when it failed (the layer leaves the
    // system's error code for last_error to find).
    Slot<bool(Window_Step step)> window_step;
    // The output box made by STEP_CREATE_OUTPUT_BOX (may be null).
    Slot<Output_Box*()> output_box;

    // Takes the next message. With none waiting, a layer that must not keep
    // a processor busy may wait for one, but only until its counter
    // (counter_now) reaches deadline, the reading at which the loop is next
    // due an idle turn; then it answers EVENT_NONE. A key ends the wait at
    // once, and the idle turn counts the time it took.
    Slot<Event(int64_t deadline)> next_event;
    // Hands the message just taken on to the window system, after the loop
    // has acted on it.
    Slot<void()> pass_on_event;
    // The program's exit code once the loop has ended.
    Slot<int()> exit_code;

    Slot<bool()> input_has_focus;
    // Moves the keyboard focus into the input box; false when that failed.
    Slot<bool()> focus_input;
    // Copies the input box's text into buffer: at most size - 1 characters
    // and a NUL. Returns the number of characters copied, 0 for an empty box.
    Slot<size_t(char* buffer, size_t size)> input_text;
    Slot<void()> input_clear;

    // Adds text at the end of the output box. The box keeps at most
    // BOX_CAPACITY characters and drops its oldest lines to make room.
    Slot<void(Output_Box* box, const char* text, size_t length)> box_append;
    // Scrolls the box down by lines from its first line.
    Slot<void(Output_Box* box, uint32_t lines)> box_scroll;

    // Standard output, where everything shown in the box is mirrored, and
    // standard input, where the closing prompt takes its one character
    // (the character read, or -1 at the end of input).
    Slot<void(const char* text, size_t length)> console_write;
    // Hands on whatever console_write has gathered; called before anything
    // goes to standard error, so a report lands after the text before it.
    Slot<void()> console_flush;
    Slot<int()> console_read_char;

    // The high-resolution counter: counts per second, and the count now.
    Slot<bool(int64_t* frequency)> counter_frequency;
    Slot<bool(int64_t* count)> counter_now;

    // The system's last error code, its text (null when the system has none;
    // release it with release_error_text), and a modal message box
    // captioned "Error" that returns once the player has closed it.
    Slot<unsigned long()> last_error;
    Slot<char*(unsigned long code)> system_error_text;
    Slot<void(char* text)> release_error_text;
    Slot<void(const char* text)> message_box;
};

// A layer that shows no output box at all sets box_append to
// box_append_none and box_scroll to box_scroll_none. Neither does anything,
// and the console routine, seeing box_append_none, leaves out the calls of
// both and only writes standard output, in as few pieces as it can.
inline void box_append_none(Output_Box*, const char*, size_t) {}
inline void box_scroll_none(Output_Box*, uint32_t) {}

// The deadlines next_event may be given besides a counter reading: no idle
// turn is due until a message comes, or one is due at once.
constexpr int64_t DEADLINE_NONE = INT64_MAX;
constexpr int64_t DEADLINE_NOW = INT64_MIN;

// The most characters the output box holds (its text buffer less the NUL).
constexpr size_t BOX_CAPACITY = 262143;
// The most characters the input box takes, and so the longest entered line
// the loop's line buffer (one more, for the NUL) has to hold.
constexpr size_t INPUT_CAPACITY = 16383;

// The layer in use, set by run_game for the whole run.
extern const Platform* platform;

// The whole run: start-up, the loop, teardown. Returns the exit code.
int run_game(const Platform* layer);

// The report of a failed DestroyWindow, which names a line of "src/main":
// the window procedure has no line of its own there.
void report_window_not_destroyed();
