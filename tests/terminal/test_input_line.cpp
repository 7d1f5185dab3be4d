// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The input line: editing by character and by word, the bytes it hands on, the history of entered lines.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/terminal/terminal.h"
#include "row_name.h"

using namespace terminal_window;

namespace {

// Splits text as decode_glyph does and inserts each piece as a key press would, so the cursor ends
// after the last one taken. A piece that line_insert refuses is skipped and the next is still
// tried. The loop ends only because each decoded length is at least one, also for an invalid byte.
Input_Line typed(const std::string& text, int capacity = 100)
{
    Input_Line line;
    for (size_t at = 0; at < text.size();) {
        size_t length = decode_glyph(text, at).length;
        line_insert(line, text.data() + at, length, capacity);
        at += length;
    }
    return line;
}

// The line with the cursor shown as '|'.
std::string shown(const Input_Line& line)
{
    return line.text.substr(0, line.cursor) + "|" + line.text.substr(line.cursor);
}

// One edit on a line already typed. The cursor is a byte offset, not a count of characters:
// "caf\xc3\xa9" has four characters, and 5 is its end. The field after is written in the notation
// of shown().
struct Edit_Case {
    const char* name;
    std::string text;
    size_t cursor;
    void (*edit)(Input_Line&);
    std::string after;
};

const Edit_Case edit_cases[] = {
    {"word right from inside a word", "take the lamp", 1, line_word_right, "take |the lamp"},
    {"word right over several blanks", "take   the", 4, line_word_right, "take   |the"},
    {"word right at the last word", "take lamp", 6, line_word_right, "take lamp|"},
    {"word left from the end", "take the lamp", 13, line_word_left, "take the |lamp"},
    {"word left from a word's start", "take the lamp", 9, line_word_left, "take |the lamp"},
    {"word left over blanks", "take   the", 7, line_word_left, "|take   the"},
    {"word left at the start", "take", 0, line_word_left, "|take"},
    {"Ctrl-W deletes the word before", "take the lamp", 13, line_delete_word, "take the |"},
    {"Ctrl-W takes the blanks after the word too", "take the  ", 10, line_delete_word, "take |"},
    {"Ctrl-W in the middle", "take the lamp", 8, line_delete_word, "take | lamp"},
    {"backspace removes a whole character", "caf\xc3\xa9", 5, line_backspace, "caf|"},
    {"left steps over a whole character", "\xc3\xa9t\xc3\xa9", 5, line_left, "\xc3\xa9t|\xc3\xa9"},
    {"right steps over a whole character", "\xc3\xa9t\xc3\xa9", 0, line_right, "\xc3\xa9|t\xc3\xa9"},
    {"delete at the cursor", "look", 1, line_delete, "l|ok"},
    {"delete at the end does nothing", "look", 4, line_delete, "look|"},
    {"Ctrl-U", "look here", 4, line_kill_to_start, "| here"},
    {"Ctrl-K", "look here", 4, line_kill_to_end, "look|"},
};

class Editing : public testing::TestWithParam<Edit_Case> {};

TEST_P(Editing, MovesAndDeletes)
{
    const Edit_Case& edit = GetParam();
    Input_Line line = typed(edit.text);
    // typed() leaves the cursor at the end, so the row's own position is set directly, and it has
    // to lie between two characters.
    line.cursor = edit.cursor;
    edit.edit(line);
    EXPECT_EQ(shown(line), edit.after) << edit.name;
}

INSTANTIATE_TEST_SUITE_P(Input, Editing, testing::ValuesIn(edit_cases), Row_Name());

TEST(Input_Line, InvalidByteIsKeptAsTypedWithEverythingAfterIt)
{
    // The literal is in two parts because b to f are hex digits: written as one, they would all be
    // read as part of the \xff escape.
    Input_Line line = typed("a\xff"
                            "bcdef");
    char buffer[64];
    EXPECT_EQ(line_copy(line, buffer, sizeof buffer), 7u);
    EXPECT_STREQ(buffer, "a\xff"
                         "bcdef");
    // It takes one column, as its Latin-1 letter.
    EXPECT_EQ(text_columns(line.text, 0, line.text.size()), 7);
}

TEST(Input_Line, BytesThatJoinIntoOneCharacterLeaveTheCursorAfterIt)
{
    // 0xc5 typed before a stray 0xa7 makes the two one character, U+00A7.
    Input_Line line = typed("\xa7");
    // Back at the start, 0xc5 goes in before 0xa7. Its own length would put the cursor at 1,
    // inside the joined character; it has to move on to 2.
    line_home(line);
    line_insert(line, "\xc5", 1, 100);
    EXPECT_EQ(shown(line), "\xc5\xa7|");
    // And once the letter between them is gone.
    line = typed("\xc5x\xa7");
    // The cursor is just after the x. Removing the x backwards leaves offset 1, which is now
    // between the two joined bytes.
    line.cursor = 2;
    line_backspace(line);
    EXPECT_EQ(shown(line), "\xc5\xa7|");
    line = typed("\xc5x\xa7");
    // Here the cursor is before the x and does not move when the x goes, yet its place has become
    // the middle of a character.
    line.cursor = 1;
    line_delete(line);
    EXPECT_EQ(shown(line), "\xc5\xa7|");
}

TEST(Input_Line, TakesOnlyWhatTheBoxShows)
{
    Input_Line line = typed("abcdef", 4);
    EXPECT_EQ(line.text, "abcd");
    // A wide character that would pass the edge is left out.
    line = typed("abc\xe7\x8c\xab", 4);
    // Three columns are taken and the wide character needs two, which makes five where four are
    // allowed.
    EXPECT_EQ(line.text, "abc");
    // A character that takes no column is not taken at all.
    line = typed("a\xcc\x81", 4);
    EXPECT_EQ(line.text, "a");
}

// Nothing typed may act on the player's terminal when the line is shown
// again: a C1 control, as a character or as a byte that stands alone, is
// refused as the C0 controls are; the characters beside them are taken.
TEST(Input_Line, RefusesTheC1Controls)
{
    const struct {
        const char* name;
        std::string typed;
        std::string kept;
    } cases[] = {
        {"U+0080", "a\xc2\x80z", "az"},
        {"U+009B, CSI", "a\xc2\x9bz", "az"},
        {"U+009C, ST", "a\xc2\x9cz", "az"},
        {"U+009D, OSC", "a\xc2\x9dz", "az"},
        {"U+009F", "a\xc2\x9fz", "az"},
        {"the byte 0x9B alone", "a\x9bz", "az"},
        {"the byte 0x80 alone", "a\x80z", "az"},
        {"the byte 0x9F alone", "a\x9fz", "az"},
        {"U+00A0 is no control", "a\xc2\xa0z", "a\xc2\xa0z"},
        {"a continuation byte above 0x9F stays", "a\xa0z", "a\xa0z"},
        {"a character whose later bytes fall in 0x80-0x9F", "\xe2\x82\xac", "\xe2\x82\xac"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typed(c.typed).text, c.kept) << c.name;
}

// A paste goes in as typed text would, as much as the box shows; a
// control in it is no key and is not taken.
TEST(Input_Line, PasteIsTypedAsFarAsTheBoxShows)
{
    const struct {
        const char* name;
        std::string before;
        std::string pasted;
        int capacity;
        std::string after;
    } cases[] = {
        {"a word", "", "look", 100, "look|"},
        {"at the cursor", "lk", "oo", 100, "loo|k"},
        {"cut at the width", "", "abcdefgh", 5, "abcde|"},
        {"a wide character that would pass the edge", "", "abc\xe7\x8c\xabz", 4, "abc|"},
        {"controls left out", "", "a\033b\tc\003d\177e\xc2\x9bz", 100, "abcdez|"},
        {"UTF-8 kept whole", "", "caf\xc3\xa9", 100, "caf\xc3\xa9|"},
    };
    for (const auto& c : cases) {
        Input_Line line = typed(c.before);
        line.cursor = c.before.empty() ? 0 : 1;
        line_paste(line, c.pasted, c.capacity);
        EXPECT_EQ(shown(line), c.after) << c.name;
    }
}

TEST(Input_Line, CopyNeverSplitsACharacter)
{
    Input_Line line = typed("ab\xc3\xa9");
    char buffer[4];
    // The text is four bytes and needs a fifth for the terminator. With room for three, the
    // two-byte character is left out whole rather than halved.
    EXPECT_EQ(line_copy(line, buffer, 4), 2u);
    EXPECT_STREQ(buffer, "ab");
    char larger[5];
    EXPECT_EQ(line_copy(line, larger, 5), 4u);
    // A size of zero leaves no room even for the terminator, and the count is 0.
    EXPECT_EQ(line_copy(line, larger, 0), 0u);
}

// Stands for typing text and pressing Enter. It inserts byte by byte, so text has to be ASCII.
void enter(Input_Line& line, const std::string& text)
{
    // The new line starts as a copy of the old one because the history lives in the line: a fresh
    // Input_Line would forget what was entered before.
    line = [&] {
        Input_Line next = line;
        line_clear(next);
        for (char c : text)
            line_insert(next, &c, 1, 100);
        return next;
    }();
    // The line is remembered before it is cleared, since afterwards its text is gone.
    line_remember(line);
    line_clear(line);
}

TEST(Input_Line, HistoryRecallsOlderAndNewerLines)
{
    Input_Line line;
    enter(line, "look");
    enter(line, "health");
    enter(line, "health"); // a repeat is kept once
    enter(line, "look");
    std::vector<std::string> older;
    // Four steps back through three kept lines: the last step finds nothing older and stays on the
    // first "look".
    for (int i = 0; i < 4; ++i) {
        line_recall(line, -1);
        older.push_back(line.text);
    }
    EXPECT_EQ(older, (std::vector<std::string>{"look", "health", "look", "look"}));
    EXPECT_EQ(line.cursor, line.text.size());
    line_recall(line, 1);
    EXPECT_EQ(line.text, "health");
}

TEST(Input_Line, LineBeingTypedIsKeptWhileOlderOnesAreShown)
{
    Input_Line line;
    enter(line, "look");
    for (char c : std::string("hea"))
        line_insert(line, &c, 1, 100);
    line_recall(line, -1);
    EXPECT_EQ(line.text, "look");
    line_recall(line, 1);
    EXPECT_EQ(line.text, "hea");
    line_recall(line, 1);
    EXPECT_EQ(line.text, "hea") << "past the newest there is nothing";
    // Entering a recalled line puts it at the end, and Up starts there.
    line_recall(line, -1);
    line_remember(line);
    line_clear(line);
    line_recall(line, -1);
    EXPECT_EQ(line.text, "look");
}

TEST(Input_Line, LineBeingTypedComesBackAfterGoingSeveralLinesBack)
{
    Input_Line line;
    enter(line, "look");
    enter(line, "health");
    for (char c : std::string("inv"))
        line_insert(line, &c, 1, 100);
    std::vector<std::string> recalled;
    // With "look" and "health" kept, the steps show health, look, health and then inv. The second
    // step back must not put the recalled "health" in the place of the unfinished "inv".
    for (int step : {-1, -1, 1, 1}) {
        line_recall(line, step);
        recalled.push_back(line.text);
    }
    EXPECT_EQ(recalled, (std::vector<std::string>{"health", "look", "health", "inv"}));
}

TEST(Input_Line, HistoryKeepsTheNewestLines)
{
    Input_Line line;
    // The numbers all differ, so none is dropped as a repeat. Ten more than the limit push out 0
    // to 9, and 10 becomes the oldest.
    for (size_t i = 0; i < HISTORY_LIMIT + 10; ++i)
        enter(line, std::to_string(i));
    EXPECT_EQ(line.history.size(), HISTORY_LIMIT);
    EXPECT_EQ(line.history.front(), "10");
    EXPECT_EQ(line.history.back(), std::to_string(HISTORY_LIMIT + 9));
}

} // namespace
