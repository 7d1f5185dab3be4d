// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The console routine fed pieces of text at columns the input chooses, with
// the box empty or filled close to its cap. After every piece: standard
// output carries the box's text (a single "\n" where the box got "\r\n" at
// a break), no character other than the blanks, tabs and line ends skipped
// at a break is lost, and the box (checked by the layer at every append)
// only grew at its end, dropping whole oldest lines to stay within its cap.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "command.h"
#include "fuzz_layer.h"
#include "platform/platform.h"

namespace {

constexpr size_t FORMATTED_LIMIT = 16383;

bool is_skippable(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether a and b hold the same characters once the skippable ones are
// left out of both. They differ only where a break was made, so they are
// compared in runs that are the same in both, and only at a difference
// are the skippable characters on either side passed over.
bool same_without_skippable(const std::string& a, const std::string& b)
{
    size_t i = 0;
    size_t j = 0;
    for (;;) {
        size_t same = common_start(a.data() + i, b.data() + j, std::min(a.size() - i, b.size() - j));
        i += same;
        j += same;
        bool skipped = false;
        for (; i < a.size() && is_skippable(a[i]); skipped = true)
            ++i;
        for (; j < b.size() && is_skippable(b[j]); skipped = true)
            ++j;
        if (i == a.size() || j == b.size())
            return i == a.size() && j == b.size();
        if (!skipped)
            return false; // two characters that are kept, and differ
    }
}

// Lines of line_length characters and "\r\n" (or, with no_line_ends, one
// long line) up to size characters. Each such text is the start of the
// longest one, so that is made once and kept for the inputs that follow.
std::string_view filler(size_t size, size_t line_length, bool no_line_ends)
{
    static std::string text;
    static size_t made_for_length = SIZE_MAX;
    static bool made_without_ends = false;
    if (no_line_ends || line_length == 0) {
        line_length = BOX_CAPACITY;
        no_line_ends = true;
    }
    if (line_length != made_for_length || no_line_ends != made_without_ends || text.empty()) {
        // One line, then doubled: a handful of copies, where short lines
        // made one at a time would be thousands of appends.
        static std::string line;
        line.assign(line_length, 'x');
        if (!no_line_ends)
            line += "\r\n";
        text.clear();
        append_repeated(text, line.data(), line.size(), BOX_CAPACITY);
        made_for_length = line_length;
        made_without_ends = no_line_ends;
    }
    return std::string_view(text).substr(0, size);
}

void write_piece(Output_Box* box, const std::string& piece)
{
    Fuzz_Layer& layer = fuzz_layer();
    layer.received_head = layer.box_given.size();
    layer.standard_output.clear();
    uint32_t column_before = current_column;
    int32_t lines_before = num_lines;

    output(box, "%s", piece.c_str());

    // What the formatting leaves of the piece: up to its first NUL, and no
    // more than the formatted text holds, capitalised at the start of a line.
    // cppcheck-suppress stlcstrConstructor ; cut at the first NUL on purpose
    static std::string expected;
    expected.assign(piece.c_str(), strnlen(piece.c_str(), FORMATTED_LIMIT));
    if (column_before == 0 && !expected.empty() && expected[0] >= 'a' && expected[0] <= 'z')
        expected[0] = static_cast<char>(expected[0] - 'a' + 'A');

    size_t breaks = 0;
    FUZZ_CHECK(mirror_matches(box_received(layer), layer.standard_output, &breaks),
               "standard output differs from what the box received");
    FUZZ_CHECK(same_without_skippable(layer.standard_output, expected),
               "a character of the text was lost or changed");
    FUZZ_CHECK(num_lines >= lines_before && static_cast<size_t>(num_lines - lines_before) >= breaks,
               "a break was made without counting it");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    reset_fuzz_layer();
    const Fuzz_Layer& layer = fuzz_layer();
    Output_Box* box = platform->output_box();
    FuzzedDataProvider input(data, size);

    // One input in four fills the box close to its cap first: filling
    // costs more than the rest of a typical input.
    uint8_t fill = input.ConsumeIntegral<uint8_t>();
    if ((fill & 1) && (fill & 4)) {
        size_t room = input.ConsumeIntegralInRange<size_t>(0, 20000);
        size_t line_length = input.ConsumeIntegralInRange<size_t>(0, 300);
        std::string_view text = filler(BOX_CAPACITY - room, line_length, fill & 2);
        platform->box_append(box, text.data(), text.size()); // checked as the box, not as a piece
    }

    while (input.remaining_bytes() > 0) {
        uint8_t choice = input.ConsumeIntegral<uint8_t>();
        // Columns around the line's end matter most; a line without a blank
        // can leave the column far beyond it.
        if (choice & 1)
            current_column = input.ConsumeIntegralInRange<uint32_t>(0, 120);
        else if (choice & 2)
            current_column = input.ConsumeIntegralInRange<uint32_t>(0, 40000);
        std::string piece = input.ConsumeRandomLengthString(FORMATTED_LIMIT + 100);
        if ((choice & 0x1c) == 0x1c && !piece.empty()) {
            // Around the formatted text's limit, one piece in eight: such a
            // piece costs as much as a hundred short ones. Its memory is
            // kept for the next one.
            size_t target = FORMATTED_LIMIT - 64 + static_cast<size_t>(choice >> 5) * 16;
            static std::string long_piece;
            long_piece.clear();
            append_repeated(long_piece, piece.data(), piece.size(), target);
            write_piece(box, long_piece);
        } else {
            write_piece(box, piece);
        }
    }

    // Once more, all of it: the box is exactly its model.
    FUZZ_CHECK(same_text(box_store_text(layer.box), box_model(layer)),
               "the box differs from what it was given");
    return 0;
}
