#include "fuzz_layer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command.h"

namespace {

Fuzz_Layer* state = nullptr;

// The spawner draws its roll with rand() % 100 + 1. For each roll, a seed
// after which rand() gives it, so a turn can choose its roll exactly.
struct Roll_Seeds {
    unsigned seed_for[101] = {};
    Roll_Seeds()
    {
        bool found[101] = {};
        int missing = 100;
        for (unsigned seed = 1; missing > 0; ++seed) {
            srand(seed);
            int roll = rand() % 100 + 1;
            if (!found[roll]) {
                found[roll] = true;
                seed_for[roll] = seed;
                --missing;
            }
        }
    }
};

const Roll_Seeds& roll_seeds()
{
    static const Roll_Seeds seeds;
    return seeds;
}

Event next_event()
{
    if (state->line_due) {
        state->line_due = false;
        state->input_box = state->turns[state->next_turn - 1].line;
        return EVENT_ENTER;
    }
    if (state->next_turn < state->turns.size()) {
        const Fuzz_Turn& turn = state->turns[state->next_turn++];
        state->counter += turn.idle_milliseconds;
        // Nothing else draws from rand() between here and the idle turn's
        // spawner pass.
        srand(roll_seeds().seed_for[turn.roll]);
        state->line_due = true;
        return EVENT_NONE;
    }
    return headless::next_event();
}

// The box may only grow at its end, and may drop only as many whole
// oldest lines as it must to stay within BOX_CAPACITY.
void check_box_after_append(size_t length, size_t reported_drop)
{
    std::string& model = state->box_model;
    std::string_view text = box_store_text(state->box);
    FUZZ_CHECK(text.size() <= BOX_CAPACITY, "the box holds more than BOX_CAPACITY characters");
    FUZZ_CHECK(text.size() <= model.size(), "the box holds text it was never given");
    size_t dropped = model.size() - text.size();
    FUZZ_CHECK(dropped == reported_drop, "the box dropped other than it says");
    size_t before = model.size() - length;
    if (dropped > 0) {
        // A whole line: it ends with a line feed, or it is all the box had.
        FUZZ_CHECK(model[dropped - 1] == '\n' || dropped == before, "the box dropped part of a line");
        size_t last_line = model.rfind('\n', dropped >= 2 ? dropped - 2 : 0);
        size_t last_line_start = last_line == std::string::npos || dropped < 2 ? 0 : last_line + 1;
        FUZZ_CHECK(model.size() - last_line_start > BOX_CAPACITY, "the box dropped a line it had room for");
        FUZZ_CHECK(model.compare(dropped, std::string::npos, text) == 0,
                   "the box text is not its old text with the new text at its end");
        model.erase(0, dropped);
    } else {
        // Nothing dropped: the old text must stand, the new text after it.
        size_t head = before < 64 ? before : 64;
        FUZZ_CHECK(model.compare(0, head, text.substr(0, head)) == 0, "the box's old text changed");
        FUZZ_CHECK(model.compare(before, length, text.substr(before)) == 0,
                   "the new text is not at the box's end");
    }
}

void box_append(Output_Box* box, const char* text, size_t length)
{
    state->box_received.append(text, length);
    state->box_model.append(text, length);
    size_t dropped = box_store_append(*reinterpret_cast<Box_Store*>(box), text, length);
    check_box_after_append(length, dropped);
}

int console_read_char()
{
    state->closing_prompt_read = true;
    return -1;
}

const Platform layer = {
    .window_step = headless::window_step,
    .output_box = headless::output_box,
    .next_event = next_event,
    .pass_on_event = headless::pass_on_event,
    .exit_code = headless::exit_code,
    .input_has_focus = headless::input_has_focus,
    .focus_input = headless::focus_input,
    .input_text = headless::input_text,
    .input_clear = headless::input_clear,
    .box_append = box_append,
    .box_scroll = headless::box_scroll,
    .console_write = headless::console_write,
    .console_flush = headless::console_flush,
    .console_read_char = console_read_char,
    .counter_frequency = headless::counter_frequency,
    .counter_now = headless::counter_now,
    .last_error = headless::last_error,
    .system_error_text = headless::system_error_text,
    .release_error_text = headless::release_error_text,
    .message_box = headless::message_box,
};

} // namespace

Fuzz_Layer& fuzz_layer()
{
    return *state;
}

void reset_fuzz_layer()
{
    roll_seeds();
    delete state;
    state = new Fuzz_Layer;
    use_headless_state(state);
    platform = &layer;
}

const Platform* fuzz_platform()
{
    return &layer;
}

void fuzz_failure(const char* what)
{
    fprintf(stderr, "fuzz check failed: %s\n", what);
    abort();
}

bool mirror_matches(const std::string& box_received, const std::string& standard_output, size_t* breaks)
{
    size_t i = 0;
    size_t j = 0;
    *breaks = 0;
    while (i < box_received.size() && j < standard_output.size()) {
        if (box_received[i] == standard_output[j]) {
            ++i;
            ++j;
        } else if (box_received.compare(i, 2, "\r\n") == 0 && standard_output[j] == '\n') {
            i += 2;
            ++j;
            ++*breaks;
        } else {
            return false;
        }
    }
    return i == box_received.size() && j == standard_output.size();
}
