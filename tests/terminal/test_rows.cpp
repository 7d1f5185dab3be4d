// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Text into rows: wrapping at a width, the output box's rows as text comes and goes, rewrapping on resize.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/terminal/terminal.h"
#include "row_name.h"

using namespace terminal_window;

namespace {

// The rows of one line at a width, each as the cells it shows.
std::vector<std::string> wrapped(const std::string& line, int width)
{
    // The wrap starts at offset 0 of the line, so each row's start and end can be used below as
    // plain indexes into it.
    std::deque<Row> rows;
    wrap_line(line, 0, 0, line.size(), width, rows);
    std::vector<std::string> shown;
    for (const Row& row : rows) {
        std::wstring cells =
            row_cells(line, static_cast<size_t>(row.start), static_cast<size_t>(row.end), width);
        std::string narrow;
        for (wchar_t cell : cells) {
            char bytes[8];
            // A fresh state for every cell keeps a failed conversion from affecting the next one.
            mbstate_t state{};
            size_t count = wcrtomb(bytes, cell, &state);
            // wcrtomb returns -1 cast to size_t for a cell the locale cannot encode. Nothing is
            // appended then, instead of a huge count being read past bytes. The non-ASCII cases
            // therefore need the UTF-8 locale that main sets.
            narrow.append(bytes, count == static_cast<size_t>(-1) ? 0 : count);
        }
        shown.push_back(narrow);
    }
    return shown;
}

struct Wrap_Case {
    const char* name;
    std::string line;
    int width;
    std::vector<std::string> rows;
};

// Tab stops are 8 columns apart: "a\tb" shows seven blanks after the a, and in "abcdef\tgh" the
// tab fills columns 6 and 7, so a width of 8 is used up and "gh" starts a row. The literal after
// \xff is split because a hex escape would otherwise take the b as another digit.
const Wrap_Case wrap_cases[] = {
    {"fits", "look around", 20, {"look around"}},
    {"breaks after the last blank that fits", "the quick brown fox", 10, {"the quick ", "brown fox"}},
    {"a blank right at the edge hangs there", "abcde fghij", 5, {"abcde", "fghij"}},
    {"blanks past the edge never start a row", "abc     def", 4, {"abc ", "def"}},
    {"a word wider than the box is cut", "abcdefghijkl", 5, {"abcde", "fghij", "kl"}},
    {"a long word after a short one", "ab cdefghijk", 5, {"ab ", "cdefg", "hijk"}},
    {"a tab goes to the next stop", "a\tb", 20, {"a       b"}},
    {"a tab counts as a blank to break after", "abcdef\tgh", 8, {"abcdef  ", "gh"}},
    {"wide characters take two columns",
     "\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab",
     4,
     {"\xe7\x8c\xab\xe7\x8c\xab", "\xe7\x8c\xab"}},
    {"a wide character does not straddle the edge",
     "a\xe7\x8c\xab\xe7\x8c\xab",
     4,
     {"a\xe7\x8c\xab", "\xe7\x8c\xab"}},
    {"a byte that is no character shows as Latin-1",
     "a\xff"
     "b",
     10,
     {"a\xc3\xbf"
      "b"}},
    {"a control byte shows as ?", "a\001b", 10, {"a?b"}},
    {"an empty line is one row", "", 10, {""}},
};

class Wrapping : public testing::TestWithParam<Wrap_Case> {};

TEST_P(Wrapping, RowsAsShown)
{
    const Wrap_Case& wrap = GetParam();
    EXPECT_EQ(wrapped(wrap.line, wrap.width), wrap.rows) << wrap.name;
}

INSTANTIATE_TEST_SUITE_P(Text, Wrapping, testing::ValuesIn(wrap_cases), Row_Name());

// Row offsets count from the first text ever added, while the store holds only what is left, so
// dropped is subtracted: with 100 characters dropped, a row starting at 100 is at index 0. A row
// from before the kept text would give a negative index, which the cast turns into a huge one, and
// substr would throw.
std::string row_text(const Output_Rows& box, size_t row)
{
    std::string_view text = box_store_text(box.store);
    return std::string(text.substr(static_cast<size_t>(box.rows[row].start - box.dropped),
                                   static_cast<size_t>(box.rows[row].end - box.rows[row].start)));
}

// Gives an empty string when top is past the last row, as in a box without rows.
std::string shown_first(const Output_Rows& box)
{
    return box.top < box.rows.size() ? row_text(box, box.top) : "";
}

void add(Output_Rows& box, const std::string& text, size_t height = 3)
{
    rows_add_text(box, text.data(), text.size(), height);
}

TEST(Output_Rows, TextAddedInPiecesWrapsAsAWhole)
{
    Output_Rows box;
    rows_rewrap(box, 10, 3);
    add(box, "the quick ");
    add(box, "brown fox\r\n");
    add(box, ">look");
    ASSERT_EQ(box.rows.size(), 3u);
    EXPECT_EQ(row_text(box, 0), "the quick ");
    // The line feed ends the row and is left out of it, but the carriage return stays as its tenth
    // character.
    EXPECT_EQ(row_text(box, 1), "brown fox\r");
    EXPECT_EQ(row_text(box, 2), ">look");
    // A line break left at the end takes no row until text follows it.
    add(box, "\r\n");
    EXPECT_EQ(box.rows.size(), 3u);
}

TEST(Output_Rows, FollowsTheEndUnlessScrolledBack)
{
    Output_Rows box;
    rows_rewrap(box, 20, 3);
    for (int i = 0; i < 10; ++i)
        add(box, "line " + std::to_string(i) + "\n");
    // Ten lines make rows 0 to 9, and a height of 3 puts the last view's top at 10 - 3 = 7.
    EXPECT_EQ(shown_first(box), "line 7");
    rows_scroll_by(box, -5, 3);
    EXPECT_EQ(shown_first(box), "line 2");
    EXPECT_FALSE(box.at_end);
    add(box, "line 10\n");
    EXPECT_EQ(shown_first(box), "line 2") << "new text moved a view that was scrolled back";
    rows_scroll_by(box, -100, 3);
    EXPECT_EQ(shown_first(box), "line 0");
    rows_scroll_by(box, 100, 3);
    EXPECT_TRUE(box.at_end);
    EXPECT_EQ(shown_first(box), "line 8");
    // The view's height is the caller's: a taller view shows more.
    rows_follow_end(box, 5);
    EXPECT_EQ(shown_first(box), "line 6");
}

TEST(Output_Rows, ResizeKeepsTheFirstShownLine)
{
    Output_Rows box;
    rows_rewrap(box, 40, 2);
    for (int i = 0; i < 6; ++i)
        add(box, "number " + std::to_string(i) + " is a line of some length\n", 2);
    rows_scroll_by(box, -2, 2);
    ASSERT_EQ(shown_first(box), "number 2 is a line of some length");
    // Each line has 33 characters and now takes several rows, so keeping the row number would show
    // other text. The view has to be found again by its place in the text.
    rows_rewrap(box, 10, 2);
    EXPECT_EQ(shown_first(box), "number 2 ") << "the narrower box shows another line first";
    rows_rewrap(box, 80, 2);
    EXPECT_EQ(shown_first(box), "number 2 is a line of some length");
    EXPECT_EQ(box.rows.size(), 6u);
}

TEST(Output_Rows, FollowsTheFrontTheBoxDrops)
{
    Output_Rows box;
    rows_rewrap(box, 100, 5);
    // 99 characters and a line feed make 100 per line, and the 99 fit the width of 100, so each
    // line is exactly one row.
    std::string line(99, 'x');
    line += "\n";
    // Fifty lines more than fit, so the store must drop from its front while the view follows the
    // end.
    size_t lines = BOX_CAPACITY / line.size() + 50;
    for (size_t i = 0; i < lines; ++i)
        add(box, line, 5);
    std::string_view text = box_store_text(box.store);
    EXPECT_LE(text.size(), BOX_CAPACITY);
    // Every row lies inside the text still kept, and there is one per line.
    EXPECT_EQ(box.rows.size(), text.size() / line.size());
    EXPECT_GE(box.rows.front().start, box.dropped);
    // The last row's end leaves out the closing line feed, hence the + 1.
    EXPECT_EQ(box.rows.back().end - box.dropped + 1, text.size());
    EXPECT_EQ(shown_first(box), line.substr(0, 99));
}

} // namespace
