#include "fuzz_layer.h"

#include <algorithm>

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
// oldest lines as it must to stay within BOX_CAPACITY. Only what can
// change is compared here: the new text at the end and the text where the
// box now begins; the targets compare the whole box once per input.
void check_box_after_append(size_t length, size_t reported_drop)
{
    std::string_view model = box_model(*state);
    std::string_view text = box_store_text(state->box);
    FUZZ_CHECK(text.size() <= BOX_CAPACITY, "the box holds more than BOX_CAPACITY characters");
    FUZZ_CHECK(text.size() <= model.size(), "the box holds text it was never given");
    size_t dropped = model.size() - text.size();
    FUZZ_CHECK(dropped == reported_drop, "the box dropped other than it says");
    size_t before = model.size() - length;
    if (dropped > 0) {
        // A whole line: it ends with a line feed, or it is all the box had.
        FUZZ_CHECK(model[dropped - 1] == '\n' || dropped == before, "the box dropped part of a line");
        size_t last_line_start = 0;
        if (dropped >= 2) {
            const void* line_feed = memrchr(model.data(), '\n', dropped - 1);
            if (line_feed)
                last_line_start = static_cast<size_t>(static_cast<const char*>(line_feed) - model.data()) + 1;
        }
        FUZZ_CHECK(model.size() - last_line_start > BOX_CAPACITY, "the box dropped a line it had room for");
    }
    // Where the box now begins, and its end, where the new text went.
    std::string_view kept = model.substr(dropped);
    size_t head = kept.size() < 64 ? kept.size() : 64;
    FUZZ_CHECK(kept.substr(0, head) == text.substr(0, head), "the box's old text changed");
    size_t tail = length < text.size() ? length : text.size();
    FUZZ_CHECK(kept.substr(kept.size() - tail) == text.substr(text.size() - tail),
               "the new text is not at the box's end");
    if (dropped > 0) {
        state->box_model_head += dropped;
        // Moved back to the front only once the dead part outweighs the rest.
        if (state->box_model_head > state->box_model.size() / 2) {
            state->box_model.erase(0, state->box_model_head);
            state->box_model_head = 0;
        }
    }
}

void box_append(Output_Box* box, const char* text, size_t length)
{
    if (state->receiving)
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
    static Fuzz_Layer* kept = new Fuzz_Layer;
    Fuzz_Layer fresh;
    auto keep_memory = [](auto& from, auto& to) {
        from.clear();
        to.swap(from);
    };
    keep_memory(kept->box.buffer, fresh.box.buffer);
    keep_memory(kept->box_model, fresh.box_model);
    keep_memory(kept->box_received, fresh.box_received);
    keep_memory(kept->standard_output, fresh.standard_output);
    keep_memory(kept->input_box, fresh.input_box);
    keep_memory(kept->turns, fresh.turns);
    *kept = std::move(fresh);
    state = kept;
    use_headless_state(state);
    platform = &layer;
}

std::string_view box_model(const Fuzz_Layer& layer)
{
    return std::string_view(layer.box_model).substr(layer.box_model_head);
}

void repeat_text(std::string& line, const char* text, size_t length, size_t target)
{
    line.assign(text, length);
    if (length == 0)
        return;
    size_t total = (target + length - 1) / length * length;
    line.reserve(total);
    // The text so far is whole copies, so any front part of it continues
    // the repetition where it ends.
    while (line.size() < total)
        line.append(line, 0, std::min(line.size(), total - line.size()));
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
    const char* box = box_received.data();
    const char* out = standard_output.data();
    size_t box_size = box_received.size();
    size_t out_size = standard_output.size();
    size_t i = 0;
    size_t j = 0;
    *breaks = 0;
    while (i < box_size && j < out_size) {
        // Up to the box's next carriage return both must hold the same.
        const void* found = memchr(box + i, '\r', box_size - i);
        size_t run = (found ? static_cast<size_t>(static_cast<const char*>(found) - box) : box_size) - i;
        if (run > out_size - j || memcmp(box + i, out + j, run) != 0)
            return false;
        i += run;
        j += run;
        if (i == box_size || j == out_size)
            break;
        // At a carriage return: the same, or "\r\n" in the box where a
        // break wrote a single "\n" to standard output.
        if (out[j] == '\r') {
            ++i;
            ++j;
        } else if (out[j] == '\n' && i + 1 < box_size && box[i + 1] == '\n') {
            i += 2;
            ++j;
            ++*breaks;
        } else {
            return false;
        }
    }
    return i == box_size && j == out_size;
}
