// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The terminal window's key decoder and input line: the same bytes read in
// chunks the input chooses, with every key decided between reads as the
// window decides them while bytes keep coming, must give the same keys, the
// same lines entered and the same input line as the bytes read whole; and
// the input line must stay whole (its cursor at a character's start, made
// no wider than the box by typing, copied out without half a character).
//
// The input's first byte chooses the terminal: its encoding (UTF-8 or not)
// and its size. The rest is a series of chunks, each a length byte and that
// many bytes (fewer at the end of the input); the bytes of all chunks,
// joined, are what the terminal sends.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <locale.h>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/terminal/terminal.h"

using namespace terminal_window;

namespace {

[[noreturn]] void failure(const char* what)
{
    fprintf(stderr, "fuzz check failed: %s\n", what);
    abort();
}

// What a player could see of a run, to compare two runs by.
struct Outcome {
    std::string keys; // every key decided, one after another
    std::vector<std::string> entered;
    std::string line;
    size_t cursor = 0;
    std::deque<std::string> history;
    Focus focus = FOCUS_INPUT;
    size_t top = 0;

    bool operator==(const Outcome&) const = default;
};

void note_key(const Key& key, std::string& keys)
{
    const int fields[] = {static_cast<int>(key.kind), key.length, key.code, key.x, key.y};
    keys.append(reinterpret_cast<const char*>(fields), sizeof fields);
    keys.append(key.bytes, key.length);
}

// The window around the decoder: the input line, the focus and an output
// box with text enough to scroll.
struct Window {
    Layout layout{};
    Input_Line line;
    Output_Rows* box = nullptr;
    Focus focus = FOCUS_INPUT;
    Outcome outcome;

    // A key as the layer and the game's loop take it: the window's own keys
    // at once, Enter's line to the game, any other key passed on after the
    // loop has brought the focus back to the input box.
    void press(const Key& key)
    {
        note_key(key, outcome.keys);
        Key_Action action = key_action(key, focus);
        switch (action.use) {
        case Key_Use::none:
        case Key_Use::stop:
        case Key_Use::close:
            return;
        case Key_Use::window:
            key_effect_apply(action.effect, key, layout, line, *box, focus);
            return;
        case Key_Use::enter: {
            key_effect_apply(action.effect, key, layout, line, *box, focus);
            static char taken[INPUT_CAPACITY + 1];
            size_t length = line_copy(line, taken, sizeof taken);
            if (length > INPUT_CAPACITY || taken[length] != '\0')
                failure("the line copied out does not fit the game's line buffer");
            if (length > 0)
                outcome.entered.emplace_back(taken, length);
            line_clear(line);
            return;
        }
        case Key_Use::other: {
            focus = FOCUS_INPUT;
            if (action.effect != Key_Effect::insert) {
                key_effect_apply(action.effect, key, layout, line, *box, focus);
                return;
            }
            // A line recalled from when the terminal was wider may be wider
            // than the box; typing never makes one so.
            size_t at = line.cursor;
            size_t length = line.text.size();
            key_effect_apply(action.effect, key, layout, line, *box, focus);
            if (line.text.size() == length || columns(line.text) <= layout_input_capacity(layout))
                return;
            std::string before = line.text;
            before.erase(at, line.text.size() - length);
            if (columns(line.text) > columns(before))
                failure("typing made the line wider than the input box takes");
            return;
        }
        }
    }

    static int columns(const std::string& text) { return text_columns(text, 0, text.size()); }

    void check_line() const
    {
        if (line.cursor > line.text.size())
            failure("the cursor is past the end of the line");
        size_t at = 0;
        while (at < line.cursor)
            at += decode_glyph(line.text, at).length;
        if (at != line.cursor)
            failure("the cursor is inside a character");
        if (line.recalled > line.history.size() || line.history.size() > HISTORY_LIMIT)
            failure("the history is out of its bounds");
    }

    Outcome finish()
    {
        outcome.line = line.text;
        outcome.cursor = line.cursor;
        outcome.history = line.history;
        outcome.focus = focus;
        outcome.top = box->top;
        return outcome;
    }
};

// Forty lines of text, more than any view shows, wrapped once for each
// width and kept from input to input: a run only ever moves the view.
Output_Rows& filled_box(int width)
{
    static std::map<int, Output_Rows> boxes;
    auto [found, added] = boxes.try_emplace(width);
    Output_Rows& box = found->second;
    if (added) {
        std::string text;
        for (int line = 0; line < 40; ++line)
            text += "line " + std::to_string(line) + " of the output box, long enough to wrap\r\n";
        rows_rewrap(box, width, 1);
        rows_add_text(box, text.data(), text.size(), 1);
    }
    return box;
}

// Takes every key the decoder has decided, and, once the input is over,
// what it holds as it stands; then looks the line over.
void take_keys(Key_Decoder& decoder, bool waited_out, Window& window)
{
    Key key;
    while (keys_take(decoder, waited_out, &key))
        window.press(key);
    window.check_line();
}

Outcome play(const std::string& bytes, const std::vector<size_t>& chunk_ends, bool utf8, const Layout& layout)
{
    Output_Rows& box = filled_box(layout.output_width);
    rows_follow_end(box, layout_view_height(layout));
    Window window;
    window.layout = layout;
    window.box = &box;
    window.line.history = {"look", "health"};
    window.line.recalled = window.line.history.size();
    Key_Decoder decoder;
    decoder.utf8 = utf8;
    size_t from = 0;
    for (size_t end : chunk_ends) {
        keys_feed(decoder, bytes.data() + from, end - from);
        take_keys(decoder, false, window);
        from = end;
    }
    take_keys(decoder, true, window);
    if (keys_waiting(decoder))
        failure("bytes are still held once the escape delay is over");
    return window.finish();
}

// The terminal's encoding is the locale's, as the window takes it: UTF-8,
// or one byte a character.
locale_t utf8_locale = nullptr;
locale_t byte_locale = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (utf8_locale == nullptr)
        utf8_locale = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", nullptr);
    byte_locale = newlocale(LC_CTYPE_MASK, "C", nullptr);
    if (utf8_locale == nullptr || byte_locale == nullptr)
        failure("no UTF-8 locale");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    bool utf8 = (data[0] & 1) != 0;
    uselocale(utf8 ? utf8_locale : byte_locale);
    // From too small to show the window up to 68 columns: narrower than
    // most players' terminals, so that the line often fills its box and is
    // quick to measure.
    Layout layout = layout_for(5 + (data[0] >> 1) % 8 * 4, 8 + (data[0] >> 4) * 4);
    std::string bytes;
    std::vector<size_t> chunk_ends;
    for (size_t at = 1; at < size;) {
        size_t length = std::min<size_t>(data[at], size - at - 1);
        bytes.append(reinterpret_cast<const char*>(data) + at + 1, length);
        chunk_ends.push_back(bytes.size());
        at += 1 + length;
    }

    Outcome chunked = play(bytes, chunk_ends, utf8, layout);
    Outcome whole = play(bytes, {bytes.size()}, utf8, layout);
    if (!(chunked == whole))
        failure("the keys or the line differ when the bytes come in chunks");
    return 0;
}
