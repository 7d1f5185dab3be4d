// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The fuzz targets' window layer: scripted turns, and the box checked at every append.
#include "fuzz_layer.h"

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command.h"

namespace {

Fuzz_Layer* state = nullptr;

// The spawner draws its roll with rand() % 100 + 1. For each roll, the
// state of rand()'s generator after which it gives that roll, so a turn
// can choose its roll exactly. The states are made once; a turn copies
// one in and switches to it with setstate(), where srand() would run the
// generator 310 times at every turn.
struct Roll_States {
    static constexpr size_t SIZE = 128; // the size of the state rand() starts with
    alignas(8) char made[101][SIZE];
    // setstate() notes in the state it leaves where that one stood, so a
    // copy goes into the one not in use.
    alignas(8) char live[2][SIZE];
    int in_use = 0;

    Roll_States()
    {
        initstate(1, live[0], SIZE);
        unsigned seed_for[101] = {};
        int missing = 100;
        for (unsigned seed = 1; missing > 0; ++seed) {
            srand(seed);
            int roll = rand() % 100 + 1;
            if (seed_for[roll] == 0) {
                seed_for[roll] = seed;
                --missing;
            }
        }
        for (int roll = 1; roll <= 100; ++roll) {
            initstate(seed_for[roll], made[roll], SIZE);
            setstate(live[0]);
        }
        for (int roll = 1; roll <= 100; ++roll) {
            choose(roll);
            FUZZ_CHECK(rand() % 100 + 1 == roll, "a roll's generator state does not give it");
        }
    }

    void choose(int roll)
    {
        in_use = 1 - in_use;
        memcpy(live[in_use], made[roll], SIZE);
        setstate(live[in_use]);
    }
};

Roll_States& roll_states()
{
    static Roll_States states;
    return states;
}

Event next_event(int64_t deadline)
{
    if (state->line_due) {
        state->line_due = false;
        const Fuzz_Turn& turn = state->turns[state->next_turn - 1];
        state->input_box.assign(state->lines, turn.line_start, turn.line_length);
        return EVENT_ENTER;
    }
    if (state->next_turn < state->turns.size()) {
        const Fuzz_Turn& turn = state->turns[state->next_turn++];
        state->counter += turn.idle_milliseconds;
        // Nothing else draws from rand() between here and the idle turn's
        // spawner pass.
        roll_states().choose(turn.roll);
        state->line_due = true;
        return EVENT_NONE;
    }
    return headless::next_event(deadline);
}

// The box may only grow at its end, and may drop only as many whole
// oldest lines as it must to stay within BOX_CAPACITY. Only what can
// change is compared here: the new text at the end and the text where the
// box now begins; the targets compare the whole box once per input.
void check_box_after_append(size_t length, size_t reported_drop)
{
    std::string_view model = box_model(*state);
    // What box_store_text() gives, taken here without a call into the
    // instrumented store at every append.
    const Box_Store& store = state->box;
    std::string_view text(store.buffer.data() + store.head, store.buffer.size() - store.head);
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
    FUZZ_CHECK(common_start(kept.data(), text.data(), head) == head, "the box's old text changed");
    size_t tail = length < text.size() ? length : text.size();
    FUZZ_CHECK(common_start(kept.data() + kept.size() - tail, text.data() + text.size() - tail, tail) == tail,
               "the new text is not at the box's end");
    if (dropped > 0) {
        state->box_model_head += dropped;
        // What neither view needs is let go once it outweighs the rest.
        size_t dead = std::min(state->box_model_head, state->received_head);
        if (dead > state->box_given.size() / 2) {
            state->box_given.erase(0, dead);
            state->box_model_head -= dead;
            state->received_head -= dead;
        }
    }
}

void box_append(Output_Box* box, const char* text, size_t length)
{
    state->box_given.append(text, length);
    size_t dropped = box_store_append(*reinterpret_cast<Box_Store*>(box), text, length);
    check_box_after_append(length, dropped);
}

int console_read_char()
{
    state->closing_prompt_read = true;
    return -1;
}

// The headless layer, but for the scripted turns, the check at every append
// and the closing prompt.
constexpr Platform fuzz_record()
{
    Platform record = headless_layer;
    record.next_event = next_event;
    record.box_append = box_append;
    record.console_read_char = console_read_char;
    return record;
}

constexpr Platform layer = fuzz_record();

} // namespace

Fuzz_Layer& fuzz_layer()
{
    return *state;
}

void reset_fuzz_layer()
{
    roll_states();
    static Fuzz_Layer* kept = new Fuzz_Layer;
    Fuzz_Layer fresh;
    auto keep_memory = [](auto& from, auto& to) {
        from.clear();
        to.swap(from);
    };
    keep_memory(kept->box.buffer, fresh.box.buffer);
    keep_memory(kept->box_given, fresh.box_given);
    keep_memory(kept->standard_output, fresh.standard_output);
    keep_memory(kept->input_box, fresh.input_box);
    keep_memory(kept->turns, fresh.turns);
    keep_memory(kept->lines, fresh.lines);
    *kept = std::move(fresh);
    state = kept;
    use_headless_state(state);
    reset_console();
    platform = &layer;
}

std::string_view box_model(const Fuzz_Layer& layer)
{
    return std::string_view(layer.box_given).substr(layer.box_model_head);
}

std::string_view box_received(const Fuzz_Layer& layer)
{
    return std::string_view(layer.box_given).substr(layer.received_head);
}

void append_repeated(std::string& out, const char* text, size_t length, size_t target)
{
    size_t start = out.size();
    out.append(text, length);
    if (length == 0)
        return;
    size_t total = (target + length - 1) / length * length;
    out.reserve(start + total);
    // The text so far is whole copies, so any front part of it continues
    // the repetition where it ends.
    for (size_t made = length; made < total; made = out.size() - start)
        out.append(out, start, std::min(made, total - made));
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

size_t common_start(const char* a, const char* b, size_t n)
{
    size_t k = 0;
    // Four words at a time, which the compiler does in vector registers.
    for (; k + 32 <= n; k += 32) {
        uint64_t x[4];
        uint64_t y[4];
        memcpy(x, a + k, 32);
        memcpy(y, b + k, 32);
        if (((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) != 0)
            break;
    }
    for (; k + 8 <= n; k += 8) {
        uint64_t x = 0;
        uint64_t y = 0;
        memcpy(&x, a + k, 8);
        memcpy(&y, b + k, 8);
        if (x != y)
            break;
    }
    while (k < n && a[k] == b[k])
        ++k;
    return k;
}

bool same_text(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && common_start(a.data(), b.data(), a.size()) == a.size();
}

bool mirror_matches(std::string_view box_received, std::string_view standard_output, size_t* breaks)
{
    const char* box = box_received.data();
    const char* out = standard_output.data();
    size_t box_size = box_received.size();
    size_t out_size = standard_output.size();
    size_t i = 0;
    size_t j = 0;
    *breaks = 0;
    for (;;) {
        size_t same = common_start(box + i, out + j, std::min(box_size - i, out_size - j));
        i += same;
        j += same;
        if (i == box_size || j == out_size)
            return i == box_size && j == out_size;
        // The one difference allowed: "\r\n" in the box where a break
        // wrote a single "\n" to standard output.
        if (box[i] != '\r' || i + 1 == box_size || box[i + 1] != '\n' || out[j] != '\n')
            return false;
        i += 2;
        ++j;
        ++*breaks;
    }
}
