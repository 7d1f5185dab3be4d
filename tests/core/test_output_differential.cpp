// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The console routine against the copy of it kept in output_reference.cpp,
// as it stood before its fast paths: random formats, arguments and pieces,
// written at the columns they lead to, must reach the layer alike. A layer
// that shows the box must get the same calls in the same order with the
// same text; a layer that shows none the same bytes on standard output.
// Both routines must leave their counters alike after every call.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "command.h"
#include "fake_platform.h"
#include "output_reference.h"
#include "platform/headless/layer.h"
#include "platform/platform.h"

// The formats built at run time hold only "%s" conversions, each with its
// string argument: no other conversion reads an argument. The formats are
// handed on through the two routines below, which the checker cannot see.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

// What one routine's calls reached: every call of a box-showing layer in
// order, or the standard output of a layer without a box.
std::string* log_in_use = nullptr;

void logged_box_append(Output_Box*, const char* text, size_t length)
{
    log_in_use->append("box[");
    log_in_use->append(text, length);
    log_in_use->append("]");
}

void logged_box_scroll(Output_Box*, uint32_t lines)
{
    log_in_use->append("scroll " + std::to_string(lines) + ";");
}

void logged_console_write(const char* text, size_t length)
{
    log_in_use->append("out[");
    log_in_use->append(text, length);
    log_in_use->append("]");
}

void gathered_console_write(const char* text, size_t length)
{
    log_in_use->append(text, length);
}

constexpr Platform box_record()
{
    Platform record = headless_layer;
    record.box_append = logged_box_append;
    record.box_scroll = logged_box_scroll;
    record.console_write = logged_console_write;
    return record;
}

constexpr Platform no_box_record()
{
    Platform record = headless_layer;
    record.box_append = box_append_none;
    record.box_scroll = box_scroll_none;
    record.console_write = gathered_console_write;
    return record;
}

constexpr Platform box_layer = box_record();
constexpr Platform no_box_layer = no_box_record();

// Pieces of the characters that matter to the routine: break characters,
// carriage returns, letters that get a capital and those that do not, and
// '%', which must come out as it stands from an argument.
// Drawing a number changes the generator (the first name is cppcheck 2.10's,
// the second 2.17's).
// cppcheck-suppress constParameter
// cppcheck-suppress constParameterReference
std::string random_piece(std::mt19937& random)
{
    static const char characters[] = "      \t\n\n\r\rabczAZ.,%x";
    size_t length;
    uint32_t roll = random() % 100;
    if (roll < 60)
        length = random() % 12;
    else if (roll < 90)
        length = random() % 120;
    else if (roll < 98)
        length = 100 + random() % 300;
    else
        length = 16370 + random() % 30; // around the cut of the formatted text
    std::string piece;
    bool one_word = random() % 8 == 0; // nowhere to break
    for (size_t i = 0; i < length; ++i)
        piece += one_word ? 'w' : characters[random() % (sizeof characters - 1)];
    return piece;
}

// A literal part of a format: the same characters less '%'.
std::string random_literal(std::mt19937& random)
{
    std::string text = random_piece(random);
    for (char& c : text)
        if (c == '%')
            c = 'p';
    return text;
}

// A null argument the compiler cannot see coming.
const char* volatile no_text = nullptr;

// One call, made through the routine that out is set to.
struct Call {
    int shape;
    std::string format;              // for the shapes that build one
    std::vector<std::string> pieces; // the "%s" arguments
    int number;
    double real;
};

Call random_call(std::mt19937& random)
{
    Call call = {static_cast<int>(random() % 10),
                 "",
                 {},
                 static_cast<int>(random() % 2001) - 1000,
                 static_cast<double>(random() % 100000) / 7.0};
    int conversions = call.shape == 2 ? 1 + static_cast<int>(random() % 3) : 0;
    if (call.shape == 0 || call.shape == 2) {
        call.format = random_literal(random);
        for (int i = 0; i < conversions; ++i) {
            call.format += "%s";
            if (random() % 2)
                call.format += random_literal(random);
        }
    }
    for (int i = 0; i < 3; ++i)
        call.pieces.push_back(random_piece(random));
    return call;
}

template <typename Routine>
void make_call(Routine routine, const Call& call)
{
    Output_Box* box = nullptr;
    const char* a = call.pieces[0].c_str();
    const char* b = call.pieces[1].c_str();
    const char* c = call.pieces[2].c_str();
    switch (call.shape) {
    case 0: // a constant
        routine(box, call.format.c_str());
        break;
    case 1: // a lone "%s"
        routine(box, "%s", a);
        break;
    case 2: // "%s" pieces joined
        routine(box, call.format.c_str(), a, b, c);
        break;
    case 3:
        routine(box, "[%s]\r\n%s", a, b);
        break;
    case 4:
        routine(box, "%s is ", a);
        break;
    case 5:
        routine(box, "attack speed = %lf (after %s)\r\n", call.real, a);
        break;
    case 6:
        routine(box, "%d%% %s", call.number, a);
        break;
    case 7: // a null argument, alone and joined
        routine(box, "%s", no_text);
        routine(box, "%s and %s", a, no_text);
        break;
    case 8:
        routine(box, "%.*s|%5s", static_cast<int>(call.pieces[0].size() / 2), a, b);
        break;
    default:
        routine(box, "%s%s%s", a, b, c);
        break;
    }
}
void new_output(Output_Box* box, const char* format, auto... arguments)
{
    output(box, format, arguments...);
}

void old_output(Output_Box* box, const char* format, auto... arguments)
{
    reference::output(box, format, arguments...);
}

void play_both(const Platform& layer, uint32_t seed, int calls)
{
    std::mt19937 random(seed);
    use_fake();
    reset_console();
    reference::current_column = 0;
    reference::num_lines = 0;
    platform = &layer;
    std::string now;
    std::string before;
    for (int i = 0; i < calls; ++i) {
        Call call = random_call(random);
        log_in_use = &now;
        make_call([](auto... arguments) { new_output(arguments...); }, call);
        log_in_use = &before;
        make_call([](auto... arguments) { old_output(arguments...); }, call);
        ASSERT_EQ(now, before) << "seed " << seed << ", call " << i << ", shape " << call.shape;
        ASSERT_EQ(current_column, reference::current_column) << "seed " << seed << ", call " << i;
        ASSERT_EQ(num_lines, reference::num_lines) << "seed " << seed << ", call " << i;
        now.clear();
        before.clear();
    }
    platform = nullptr;
    log_in_use = nullptr;
}

TEST(OutputAgainstItsFormerSelf, SameCallsToALayerThatShowsTheBox)
{
    for (uint32_t seed = 1; seed <= 40; ++seed)
        play_both(box_layer, seed, 1500);
}

TEST(OutputAgainstItsFormerSelf, SameBytesToALayerWithoutABox)
{
    for (uint32_t seed = 1001; seed <= 1040; ++seed)
        play_both(no_box_layer, seed, 1500);
}

} // namespace

#pragma GCC diagnostic pop
