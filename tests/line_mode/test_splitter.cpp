// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Line mode's input splitting: which lines a stream of bytes gives, however
// the bytes are split over reads, with no memory to spare.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "allocation_watch.h"
#include "platform/line_mode/splitter.h"

namespace {

using Lines = std::vector<std::string>;

// Takes every whole line there is into lines.
void take_all(Line_Splitter& input, Lines& lines)
{
    static char line[INPUT_CAPACITY + 1];
    size_t length = 0;
    while (splitter_take_line(input, line, sizeof line, &length))
        lines.emplace_back(line, length);
}

// Plays bytes through input as line mode does: a read only once every whole
// line has been taken, each read as long as the next piece allows.
Lines split(const std::string& bytes, const std::vector<size_t>& pieces)
{
    auto input = std::make_unique<Line_Splitter>();
    splitter_reset(*input);
    Lines lines;
    size_t at = 0;
    for (size_t piece : pieces) {
        size_t piece_end = std::min(bytes.size(), at + piece);
        while (at < piece_end) {
            take_all(*input, lines);
            size_t count = std::min(piece_end - at, splitter_room(*input));
            splitter_accept(*input, bytes.data() + at, count);
            at += count;
        }
    }
    take_all(*input, lines);
    splitter_end(*input);
    take_all(*input, lines);
    return lines;
}

Lines split_whole(const std::string& bytes)
{
    return split(bytes, {bytes.size()});
}

Lines split_bytewise(const std::string& bytes)
{
    return split(bytes, std::vector<size_t>(bytes.size(), 1));
}

Lines split_randomly(const std::string& bytes, unsigned seed)
{
    std::mt19937 roll(seed);
    std::vector<size_t> pieces;
    for (size_t total = 0; total < bytes.size();) {
        size_t piece = 1 + roll() % 40;
        pieces.push_back(piece);
        total += piece;
    }
    return split(bytes, pieces);
}

const std::string mark = "\xEF\xBB\xBF";

struct Split_Case {
    // cppcheck-suppress unusedStructMember ; the test names are made from it
    const char* name;
    std::string bytes;
    Lines lines;
};

std::vector<Split_Case> split_cases()
{
    const std::string longest(INPUT_CAPACITY, 'a');
    return {
        {"plain lines", "look\nhealth\n", {"look", "health"}},
        {"empty lines count", "\n\nlook\n", {"", "", "look"}},
        {"a carriage return before the line feed goes", "look\r\nsit\r\n", {"look", "sit"}},
        {"a carriage return elsewhere stays", "lo\rok\r\r\n", {"lo\rok\r"}},
        {"an unfinished last line counts at the end", "look\nhealth", {"look", "health"}},
        {"a NUL cuts its line", std::string("lo\0ok\nsit\n", 10), {"lo", "sit"}},
        {"the longest line is whole", longest + "\n", {longest}},
        {"the longest line with a carriage return", longest + "\r\n", {longest}},
        // The carriage return is the line's last byte kept, and no line
        // feed follows it, so it stays.
        {"a carriage return as the last byte kept",
         longest.substr(1) + "\rbcd\n",
         {longest.substr(1) + "\r"}},
        {"a longer line is cut and its rest dropped", longest + "bcd\nlook\n", {longest, "look"}},
        {"a far longer line too", longest + std::string(200000, 'b') + "\nlook\n", {longest, "look"}},
        {"a byte order mark at the start goes", mark + "look\nsit\n", {"look", "sit"}},
        {"a byte order mark and nothing else", mark, {}},
        {"a byte order mark later stays", "look\n" + mark + "sit\n", {"look", mark + "sit"}},
        {"a byte order mark twice: the second stays", mark + mark + "sit\n", {mark + "sit"}},
        {"the start of a mark is kept", "\xEF\xBBlook\n", {"\xEF\xBBlook"}},
        {"the start of a mark at the end of input", "\xEF\xBB", {"\xEF\xBB"}},
        {"a mark's first byte alone", "\xEF\n", {"\xEF"}},
        {"nothing at all", "", {}},
    };
}

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const Split_Case& c, std::ostream* os)
{
    *os << c.name;
}

class Split_Table : public testing::TestWithParam<Split_Case> {};

TEST_P(Split_Table, SameLinesHoweverTheBytesArrive)
{
    const Split_Case& c = GetParam();
    EXPECT_EQ(split_whole(c.bytes), c.lines);
    EXPECT_EQ(split_bytewise(c.bytes), c.lines);
    for (unsigned seed = 1; seed <= 3; ++seed)
        EXPECT_EQ(split_randomly(c.bytes, seed), c.lines) << "seed " << seed;
}

INSTANTIATE_TEST_SUITE_P(Line_Splitter, Split_Table, testing::ValuesIn(split_cases()),
                         [](const testing::TestParamInfo<Split_Case>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// Many lines in one read, as a script of blank lines gives them: every one
// is taken, and the next read still has its full room.
TEST(Line_Splitter, ManyLinesInOneRead)
{
    auto input = std::make_unique<Line_Splitter>();
    splitter_reset(*input);
    std::string blank_lines(SPLITTER_READ_SIZE, '\n');
    for (int read = 0; read < 3; ++read) {
        ASSERT_EQ(splitter_room(*input), SPLITTER_READ_SIZE);
        splitter_accept(*input, blank_lines.data(), blank_lines.size());
        Lines lines;
        take_all(*input, lines);
        EXPECT_EQ(lines.size(), SPLITTER_READ_SIZE);
    }
    // An unfinished line of the longest kind still leaves room for a read.
    std::string unfinished(INPUT_CAPACITY + 1, 'x');
    splitter_accept(*input, unfinished.data(), unfinished.size());
    EXPECT_EQ(splitter_room(*input), SPLITTER_READ_SIZE);
}

// The closing prompt takes single bytes, whatever they are, after lines.
TEST(Line_Splitter, BytesAfterLines)
{
    auto input = std::make_unique<Line_Splitter>();
    splitter_reset(*input);
    const std::string bytes = mark + "quit\n\r\n";
    splitter_accept(*input, bytes.data(), bytes.size());
    char line[16];
    size_t length = 0;
    ASSERT_TRUE(splitter_take_line(*input, line, sizeof line, &length));
    EXPECT_EQ(std::string(line, length), "quit");
    EXPECT_EQ(splitter_take_byte(*input), '\r');
    EXPECT_EQ(splitter_take_byte(*input), '\n');
    EXPECT_EQ(splitter_take_byte(*input), -1);
}

// Memory runs out for good: input goes on, since it never asks for any.
TEST(Line_Splitter, TakesLinesWithEveryAllocationFailing)
{
    auto input = std::make_unique<Line_Splitter>();
    splitter_reset(*input);
    std::string bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += "health\r\n";
    static char line[INPUT_CAPACITY + 1];
    size_t taken = 0;
    bool all_health = true;
    size_t length = 0;

    allocation_watch::fail_allocation(1);
    for (size_t at = 0; at < bytes.size();) {
        while (splitter_take_line(*input, line, sizeof line, &length)) {
            ++taken;
            all_health = all_health && length == 6 && memcmp(line, "health", 6) == 0;
        }
        size_t count = std::min(bytes.size() - at, splitter_room(*input));
        splitter_accept(*input, bytes.data() + at, count);
        at += count;
    }
    splitter_end(*input);
    while (splitter_take_line(*input, line, sizeof line, &length))
        ++taken;
    allocation_watch::fail_allocation(0);

    EXPECT_EQ(taken, 20000u);
    EXPECT_TRUE(all_health);
}

} // namespace
