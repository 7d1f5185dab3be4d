// Line mode: the game played through standard input and output, for
// scripts, pipes and tests. Every line read is one entered line; the output
// box lives in memory and the player reads its mirror on standard output.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "box_store.h"
#include "linux_layers.h"
#include "platform.h"
#include "posix_services.h"

namespace {

// The longest line the input box holds; the rest of a longer line is lost.
constexpr size_t LINE_LIMIT = INPUT_CAPACITY;

struct Line_Mode {
    std::string pending;            // bytes read from standard input, not yet taken
    size_t current_line_length = 0; // bytes of pending's last, unfinished line
    bool end_of_input = false;
    bool stop_sent = false;
    bool line_just_taken = false;
    std::string input_box;
    Box_Store box;
};

Line_Mode state;

// Adds bytes read from standard input to pending. A line keeps at most
// LINE_LIMIT + 1 bytes (room for the '\r' of a "\r\n" that ends a full
// line); the rest of a longer line is dropped as it arrives, so it never
// piles up and never becomes the next line.
void accept(const char* data, size_t count)
{
    while (count > 0) {
        const char* line_feed = static_cast<const char*>(memchr(data, '\n', count));
        size_t segment = line_feed ? static_cast<size_t>(line_feed - data) : count;
        size_t room = LINE_LIMIT + 1 - state.current_line_length;
        size_t kept = segment < room ? segment : room;
        state.pending.append(data, kept);
        state.current_line_length += kept;
        if (line_feed) {
            state.pending.push_back('\n');
            state.current_line_length = 0;
            ++segment;
        }
        data += segment;
        count -= segment;
    }
}

// Reads what standard input has, waiting up to timeout_ms for it.
void read_more(int timeout_ms)
{
    if (state.end_of_input)
        return;
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, timeout_ms) <= 0)
        return;
    char chunk[65536];
    ssize_t count = read(STDIN_FILENO, chunk, sizeof chunk);
    if (count > 0)
        accept(chunk, static_cast<size_t>(count));
    else if (count == 0 || (errno != EINTR && errno != EAGAIN))
        state.end_of_input = true;
}

// Takes the next whole line from pending into the input box. At the end of
// input an unterminated last line counts as a line too.
bool take_line()
{
    size_t line_feed = state.pending.find('\n');
    if (line_feed == std::string::npos && !(state.end_of_input && !state.pending.empty()))
        return false;
    size_t length = line_feed == std::string::npos ? state.pending.size() : line_feed;
    size_t consumed = line_feed == std::string::npos ? length : line_feed + 1;
    if (length > 0 && state.pending[length - 1] == '\r')
        --length;
    length = strnlen(state.pending.data(), length); // cut at the first NUL
    if (length > LINE_LIMIT)
        length = LINE_LIMIT;
    state.input_box.assign(state.pending, 0, length);
    state.pending.erase(0, consumed);
    return true;
}

bool window_step(Window_Step)
{
    return true;
}

Output_Box* output_box()
{
    return reinterpret_cast<Output_Box*>(&state.box);
}

Event next_event()
{
    // An idle turn after every line, as a player pauses between lines: a
    // script then sees each line handled and the loop idle before the next.
    if (state.line_just_taken) {
        state.line_just_taken = false;
        return EVENT_NONE;
    }
    if (!take_line()) {
        read_more(1);
        if (!take_line()) {
            if (state.end_of_input && !state.stop_sent) {
                // The end of input closes the window.
                state.stop_sent = true;
                return EVENT_STOP;
            }
            return EVENT_NONE;
        }
    }
    state.line_just_taken = true;
    return EVENT_ENTER;
}

void pass_on_event() {}

int exit_code()
{
    return 0;
}

bool input_has_focus()
{
    return true;
}

bool focus_input()
{
    return true;
}

size_t input_text(char* buffer, size_t size)
{
    if (size == 0)
        return 0;
    size_t length = state.input_box.size() < size - 1 ? state.input_box.size() : size - 1;
    memcpy(buffer, state.input_box.data(), length);
    buffer[length] = '\0';
    return length;
}

void input_clear()
{
    state.input_box.clear();
}

void box_append(Output_Box* box, const char* text, size_t length)
{
    box_store_append(*reinterpret_cast<Box_Store*>(box), text, length);
}

void box_scroll(Output_Box*, uint32_t) {}

void console_write(const char* text, size_t length)
{
    posix_write_all(STDOUT_FILENO, text, length);
}

void console_flush()
{
    fflush(stdout);
}

int console_read_char()
{
    if (state.pending.empty() && !state.end_of_input) {
        read_more(-1);
    }
    if (state.pending.empty())
        return -1;
    unsigned char c = static_cast<unsigned char>(state.pending[0]);
    state.pending.erase(0, 1);
    return c;
}

// With no window to hold a message box, its report goes to standard error.
void message_box(const char* text)
{
    fprintf(stderr, "Error\n%s", text);
    fflush(stderr);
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
    .counter_frequency = posix_counter_frequency,
    .counter_now = posix_counter_now,
    .last_error = posix_last_error,
    .system_error_text = posix_system_error_text,
    .release_error_text = posix_release_error_text,
    .message_box = message_box,
};

} // namespace

const Platform* line_mode_platform()
{
    return &layer;
}
