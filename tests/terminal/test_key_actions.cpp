// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// What each key is to the window, and what it does to the input line, the focus and the output box's scroll, pressed in either box.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/terminal/terminal.h"
#include "row_name.h"

using namespace terminal_window;

namespace {

// A 22 by 16 terminal: the output box's frame on rows 1 to 12 around ten
// rows of text, the input box's on rows 13 to 15, twenty columns each.
const Layout LAYOUT = layout_for(16, 22);
constexpr size_t BOX_ROWS = 40;
constexpr size_t START_TOP = 15;
constexpr size_t LAST_TOP = BOX_ROWS - 10;

// Where each key starts: a line being typed with two lines entered before
// it, and the output box scrolled up to the middle of forty rows.
struct Window {
    Input_Line line;
    Output_Rows box;
    Focus focus;

    explicit Window(Focus focus_in)
        : focus(focus_in)
    {
        line.text = "look goblin";
        line.cursor = 5;
        line.history = {"health", "inventory"};
        line.recalled = line.history.size();
        box.wrap_width = LAYOUT.output_width;
        std::string text;
        for (size_t row = 0; row < BOX_ROWS; ++row)
            text += (row > 0 ? "\nline " : "line ") + std::to_string(row);
        rows_add_text(box, text.data(), text.size(), layout_view_height(LAYOUT));
        rows_scroll_by(box, static_cast<long>(START_TOP) - static_cast<long>(box.top),
                       layout_view_height(LAYOUT));
    }

    // The key that bytes come to, as the layer has it carried out. (When
    // the loop passes it on makes no odds here: nothing else happens.)
    void press(const std::string& bytes)
    {
        Key_Decoder decoder;
        keys_feed(decoder, bytes.data(), bytes.size());
        Key key;
        ASSERT_TRUE(keys_take(decoder, true, &key));
        ASSERT_FALSE(keys_waiting(decoder)) << "more than one key";
        key_effect_apply(key_action(key, focus).effect, key, LAYOUT, line, box, focus);
    }
};

struct Outcome {
    const char* line; // with the cursor shown as '|'
    Focus focus;
    size_t top; // the first row of the output box in view
};

// The line edited in the input box, which keeps the focus.
constexpr Outcome edited(const char* line)
{
    return {line, FOCUS_INPUT, START_TOP};
}

// The line untouched, the focus where it was, the output box scrolled.
constexpr Outcome scrolled(Focus focus, size_t top)
{
    return {"look |goblin", focus, top};
}

constexpr Outcome NOTHING_IN_INPUT{"look |goblin", FOCUS_INPUT, START_TOP};
constexpr Outcome NOTHING_IN_OUTPUT{"look |goblin", FOCUS_OUTPUT, START_TOP};

struct Key_Case {
    const char* name;
    std::string bytes;
    Outcome in_input;
    Outcome in_output;
};

// Typed into the read-only output box, a key goes nowhere: the game then
// brings the focus back to the input box, which is not the keys' doing.
const Key_Case key_cases[] = {
    {"a letter", "x", edited("look x|goblin"), NOTHING_IN_OUTPUT},
    // Pasted wherever the focus is, as Ctrl+V in the Windows window moves
    // the focus to the input box before V pastes.
    {"a paste",
     "\033[200~x\ny\033[201~",
     edited("look x|goblin"),
     {"look x|goblin", FOCUS_OUTPUT, START_TOP}},
    {"a letter of two bytes", "\xc3\xa9", edited("look \xc3\xa9|goblin"), NOTHING_IN_OUTPUT},
    {"a keypad digit", "\033Ow", edited("look 7|goblin"), NOTHING_IN_OUTPUT},
    {"Backspace", "\177", edited("look|goblin"), NOTHING_IN_OUTPUT},
    {"Delete", "\033[3~", edited("look |oblin"), NOTHING_IN_OUTPUT},
    {"Left", "\033[D", edited("look| goblin"), NOTHING_IN_OUTPUT},
    {"Right", "\033[C", edited("look g|oblin"), NOTHING_IN_OUTPUT},
    {"Ctrl+Left", "\033[1;5D", edited("|look goblin"), NOTHING_IN_OUTPUT},
    {"Ctrl+Right", "\033[1;5C", edited("look goblin|"), NOTHING_IN_OUTPUT},
    {"Ctrl-A", "\001", edited("|look goblin"), NOTHING_IN_OUTPUT},
    {"Ctrl-E", "\005", edited("look goblin|"), NOTHING_IN_OUTPUT},
    {"Ctrl-U", "\025", edited("|goblin"), NOTHING_IN_OUTPUT},
    {"Ctrl-K", "\013", edited("look |"), NOTHING_IN_OUTPUT},
    {"Ctrl-W", "\027", edited("|goblin"), NOTHING_IN_OUTPUT},
    {"Ctrl-B, no key of the box", "\002", NOTHING_IN_INPUT, NOTHING_IN_OUTPUT},
    {"F5", "\033[15~", NOTHING_IN_INPUT, NOTHING_IN_OUTPUT},
    {"Alt+b", "\033b", NOTHING_IN_INPUT, NOTHING_IN_OUTPUT},
    // The scroll keys: the input box's own where it has them, the output
    // box's scrollbar's in the output box.
    {"Up", "\033[A", edited("inventory|"), scrolled(FOCUS_OUTPUT, START_TOP - 1)},
    {"Down, with no newer line", "\033[B", NOTHING_IN_INPUT, scrolled(FOCUS_OUTPUT, START_TOP + 1)},
    {"Home", "\033[H", edited("|look goblin"), scrolled(FOCUS_OUTPUT, 0)},
    {"End", "\033[F", edited("look goblin|"), scrolled(FOCUS_OUTPUT, LAST_TOP)},
    {"Page Up", "\033[5~", scrolled(FOCUS_INPUT, START_TOP - 9), scrolled(FOCUS_OUTPUT, START_TOP - 9)},
    {"Page Down", "\033[6~", scrolled(FOCUS_INPUT, START_TOP + 9), scrolled(FOCUS_OUTPUT, START_TOP + 9)},
    {"the wheel up", "\033[<64;1;5M", scrolled(FOCUS_INPUT, START_TOP - 3),
     scrolled(FOCUS_OUTPUT, START_TOP - 3)},
    {"the wheel down", "\033[<65;1;5M", scrolled(FOCUS_INPUT, START_TOP + 3),
     scrolled(FOCUS_OUTPUT, START_TOP + 3)},
    // The focus.
    {"Tab", "\t", NOTHING_IN_OUTPUT, NOTHING_IN_OUTPUT},
    {"Shift+Tab", "\033[Z", NOTHING_IN_OUTPUT, NOTHING_IN_OUTPUT},
    {"a click in the output box", "\033[<0;5;3M", NOTHING_IN_OUTPUT, NOTHING_IN_OUTPUT},
    {"a click on the output box's lower frame", "\033[<0;5;13M", NOTHING_IN_OUTPUT, NOTHING_IN_OUTPUT},
    {"a click on the input box's upper frame", "\033[<0;5;14M", NOTHING_IN_INPUT, NOTHING_IN_INPUT},
    {"a click in the input box", "\033[<0;5;15M", NOTHING_IN_INPUT, NOTHING_IN_INPUT},
    {"a click on the input box's lower frame", "\033[<0;5;16M", NOTHING_IN_INPUT, NOTHING_IN_INPUT},
    {"a click on the top line, in no box", "\033[<0;5;1M", NOTHING_IN_INPUT, NOTHING_IN_OUTPUT},
    {"the mouse released in the other box", "\033[<0;5;3m", NOTHING_IN_INPUT, NOTHING_IN_OUTPUT},
    // What the loop or the layer sees to.
    {"Enter", "\r", NOTHING_IN_INPUT, NOTHING_IN_OUTPUT},
    {"Escape", "\033", NOTHING_IN_INPUT, NOTHING_IN_OUTPUT},
    {"Ctrl-C", "\003", NOTHING_IN_INPUT, NOTHING_IN_OUTPUT},
    {"Ctrl-L", "\014", NOTHING_IN_INPUT, NOTHING_IN_OUTPUT},
    {"Ctrl-Z", "\032", NOTHING_IN_INPUT, NOTHING_IN_OUTPUT},
};

// A failing row is named by its name, not by its bytes.
void PrintTo(const Key_Case& key, std::ostream* out)
{
    *out << key.name;
}

std::string shown(const Input_Line& line)
{
    return line.text.substr(0, line.cursor) + "|" + line.text.substr(line.cursor);
}

const char* box_name(Focus focus)
{
    return focus == FOCUS_INPUT ? "the input box" : "the output box";
}

class Key_Pressed : public testing::TestWithParam<Key_Case> {};

TEST_P(Key_Pressed, InEitherBox)
{
    const Key_Case& key = GetParam();
    for (Focus focus : {FOCUS_INPUT, FOCUS_OUTPUT}) {
        const Outcome& expected = focus == FOCUS_INPUT ? key.in_input : key.in_output;
        Window window(focus);
        ASSERT_EQ(window.box.top, START_TOP);
        window.press(key.bytes);
        std::string where = std::string(key.name) + " in " + box_name(focus);
        EXPECT_EQ(shown(window.line), expected.line) << where;
        EXPECT_STREQ(box_name(window.focus), box_name(expected.focus)) << where << " moves the focus";
        EXPECT_EQ(window.box.top, expected.top) << where << " scrolls the output box";
        EXPECT_EQ(window.box.at_end, expected.top == LAST_TOP) << where;
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, Key_Pressed, testing::ValuesIn(key_cases), Row_Name());

struct Rule {
    const char* name;
    std::string bytes;
    Key_Use in_input;
    Key_Use in_output;
};

// What the loop is told of each key.
const Rule rules[] = {
    {"Enter", "\r", Key_Use::enter, Key_Use::enter},
    {"keypad Enter", "\033OM", Key_Use::enter, Key_Use::enter},
    {"Escape", "\033", Key_Use::stop, Key_Use::stop},
    {"Ctrl-C", "\003", Key_Use::close, Key_Use::close},
    {"Alt+b", "\033b", Key_Use::none, Key_Use::none},
    {"Alt+Enter", "\033\r", Key_Use::none, Key_Use::none},
    {"a sequence not known", "\033[42~", Key_Use::none, Key_Use::none},
    {"a letter", "x", Key_Use::other, Key_Use::other},
    {"keypad 7", "\033Ow", Key_Use::other, Key_Use::other},
    {"F5", "\033[15~", Key_Use::other, Key_Use::other},
    {"Up", "\033[A", Key_Use::other, Key_Use::window},
    {"Down", "\033[B", Key_Use::other, Key_Use::window},
    {"Page Up", "\033[5~", Key_Use::other, Key_Use::window},
    {"Page Down", "\033[6~", Key_Use::other, Key_Use::window},
    {"Home", "\033[H", Key_Use::other, Key_Use::window},
    {"End", "\033[F", Key_Use::other, Key_Use::window},
    {"Left", "\033[D", Key_Use::other, Key_Use::other},
    {"Ctrl-A", "\001", Key_Use::other, Key_Use::other},
    {"Ctrl-L", "\014", Key_Use::window, Key_Use::window},
    {"Ctrl-Z", "\032", Key_Use::window, Key_Use::window},
    {"a mouse click", "\033[<0;1;1M", Key_Use::window, Key_Use::window},
    {"the mouse released", "\033[<0;1;1m", Key_Use::window, Key_Use::window},
    {"Tab", "\t", Key_Use::other, Key_Use::other},
    {"a paste", "\033[200~look\n\033[201~", Key_Use::other, Key_Use::other},
};

class Key_Rule : public testing::TestWithParam<Rule> {};

TEST_P(Key_Rule, InEitherBox)
{
    const Rule& rule = GetParam();
    Key_Decoder decoder;
    keys_feed(decoder, rule.bytes.data(), rule.bytes.size());
    Key key;
    ASSERT_TRUE(keys_take(decoder, true, &key)) << rule.name;
    for (Focus focus : {FOCUS_INPUT, FOCUS_OUTPUT}) {
        Key_Use expected = focus == FOCUS_INPUT ? rule.in_input : rule.in_output;
        EXPECT_EQ(key_use(key, focus), expected) << rule.name << " in " << box_name(focus);
        EXPECT_EQ(key_action(key, focus).use, expected) << rule.name << " in " << box_name(focus);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, Key_Rule, testing::ValuesIn(rules), Row_Name());

TEST(Key_Actions, EnterInEitherBoxPutsTheLineInTheHistory)
{
    for (Focus focus : {FOCUS_INPUT, FOCUS_OUTPUT}) {
        Window window(focus);
        window.press("\r");
        ASSERT_EQ(window.line.history.size(), 3U) << box_name(focus);
        EXPECT_EQ(window.line.history.back(), "look goblin") << box_name(focus);
        // The next recall starts from the line just entered.
        window.focus = FOCUS_INPUT;
        window.press("\033[A");
        EXPECT_EQ(window.line.text, "look goblin") << box_name(focus);
    }
}

// The output box keeps its scroll keys for a player who went there by
// Tab; a character typed there is typed into the input box as the focus
// comes back. After a click there, the first character goes to the
// read-only box and is lost, as in the Windows window.
TEST(Key_Actions, ACharacterAfterTabIsTypedAndOneAfterAClickIsLost)
{
    const struct {
        const char* name;
        std::string to_output;
        const char* line;
    } cases[] = {
        {"Tab", "\t", "look h|goblin"},
        {"Shift+Tab", "\033[Z", "look h|goblin"},
        {"a click in the output box", "\033[<0;5;3M", "look |goblin"},
    };
    for (const auto& c : cases) {
        Window window(FOCUS_INPUT);
        window.press(c.to_output);
        ASSERT_STREQ(box_name(window.focus), "the output box") << c.name;
        window.press("\033[A");
        EXPECT_EQ(window.box.top, START_TOP - 1) << c.name << ": Up scrolls the output box";
        window.press("h");
        EXPECT_EQ(shown(window.line), c.line) << c.name;
    }
}

TEST(Key_Actions, TypingStopsWhereTheInputBoxKeepsItsLastColumnForTheCursor)
{
    Window window(FOCUS_INPUT);
    window.line.text = std::string(18, 'a');
    window.line.cursor = window.line.text.size();
    window.press("b");
    EXPECT_EQ(window.line.text, std::string(18, 'a') + "b") << "the nineteenth column";
    window.press("c");
    EXPECT_EQ(window.line.text, std::string(18, 'a') + "b") << "the twentieth column";
}

struct Width_Case {
    const char* name;
    int columns;
    int text_left;
    int text_columns;
    bool left_side;
    bool right_side;
    Scrollbar scrollbar;
};

// The frame's sides give way only where that lets the output box show the
// game's 100 columns whole.
const Width_Case width_cases[] = {
    {"80 columns", 80, 1, 78, true, true, SCROLLBAR_RIGHT},
    {"99 columns", 99, 1, 97, true, true, SCROLLBAR_RIGHT},
    {"100 columns", 100, 0, 100, false, false, SCROLLBAR_TOP},
    {"101 columns", 101, 0, 100, false, true, SCROLLBAR_RIGHT},
    {"102 columns", 102, 1, 100, true, true, SCROLLBAR_RIGHT},
    {"120 columns", 120, 1, 118, true, true, SCROLLBAR_RIGHT},
};

class Layout_Width : public testing::TestWithParam<Width_Case> {};

TEST_P(Layout_Width, BothBoxesShowTheGamesColumnsWhereTheyCan)
{
    const Width_Case& width = GetParam();
    Layout layout = layout_for(30, width.columns);
    EXPECT_TRUE(layout.fits) << width.name;
    EXPECT_EQ(layout.text_left, width.text_left);
    EXPECT_EQ(layout.output_width, width.text_columns);
    EXPECT_EQ(layout.input_width, width.text_columns);
    EXPECT_EQ(layout.left_side, width.left_side);
    EXPECT_EQ(layout.right_side, width.right_side);
    EXPECT_EQ(layout.scrollbar, width.scrollbar);
    // The text and the sides kept take the whole width, and no more.
    EXPECT_EQ(layout.text_left + layout.output_width + (layout.right_side ? 1 : 0), width.columns);
}

INSTANTIATE_TEST_SUITE_P(Keys, Layout_Width, testing::ValuesIn(width_cases), Row_Name());

TEST(Key_Actions, LayoutFitsFromSevenRowsAndTenColumns)
{
    EXPECT_TRUE(layout_for(7, 10).fits);
    EXPECT_FALSE(layout_for(6, 10).fits);
    EXPECT_FALSE(layout_for(7, 9).fits);
    Layout layout = layout_for(30, 120);
    EXPECT_EQ(layout.output_top, 1);
    EXPECT_EQ(layout.output_height, 24);
    EXPECT_EQ(layout.input_row, 28);
}

TEST(Key_Actions, AWindowTooSmallToShowScrollsItsBoxARowAPage)
{
    Layout too_small = LAYOUT;
    too_small.fits = false;
    Window window(FOCUS_OUTPUT);
    Key_Decoder decoder;
    keys_feed(decoder, "\033[5~", 4);
    Key key;
    ASSERT_TRUE(keys_take(decoder, true, &key));
    key_effect_apply(key_action(key, FOCUS_OUTPUT).effect, key, too_small, window.line, window.box,
                     window.focus);
    EXPECT_EQ(window.box.top, START_TOP - 1);
}

} // namespace
