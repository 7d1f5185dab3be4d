// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The console routine: where lines break, what gets a capital, what the box
// and standard output each receive, and how the two counters and the scroll
// move.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "command.h"
#include "fake_platform.h"
#include "main.h"

namespace {

std::string repeat(char c, size_t count)
{
    return std::string(count, c);
}

struct Output_Case {
    const char* name;
    uint32_t start_column;
    std::vector<std::string> pieces; // each written with "%s", in turn
    std::string box;
    std::string standard_output;
    uint32_t column;
    int32_t lines;
    std::vector<uint32_t> scrolls;
};

// The health report's third line for the starting player, piece by piece,
// as the report writes it.
const std::vector<std::string> injury_pieces = {
    "Your ", "forehead is ",   "cut",     ", ",    "your ", "chest is ",     "torn apart", ", ",
    "your ", "right hand is ", "bruised", " and ", "your ", "left foot is ", "bleeding",   ".\r\n",
};

std::vector<Output_Case> output_cases()
{
    std::vector<Output_Case> cases = {
        {"LineEndAt98IsHonoured", 98, {"\r\n"}, "\r\n", "\r\n", 0, 1, {1}},
        // The line feed's index 1 is not below the limit of 1 or 0, and the
        // carriage return is no break character: a new line, then the text.
        {"LineEndAt99GivesAnEmptyLine", 99, {"\r\n"}, "\r\n\r\n", "\r\n\r\n", 2, 1, {1}},
        {"LineEndAt100GivesAnEmptyLine", 100, {"\r\n"}, "\r\n\r\n", "\r\n\r\n", 2, 1, {1}},
        // Past column 100 the unsigned limit is huge, so any line feed counts.
        {"LineEndPast100IsHonoured", 150, {"\r\n"}, "\r\n", "\r\n", 0, 1, {1}},

        {"WordOf150LettersGoesWholeOnANewLine",
         0,
         {repeat('a', 150), "\r\n"},
         "\r\nA" + repeat('a', 149) + "\r\n",
         "\r\nA" + repeat('a', 149) + "\r\n",
         0,
         2,
         {1, 2}},
        // Written whole; the column keeps counting from where the text began.
        {"LongWordMidLineKeepsTheColumnItReached",
         10,
         {repeat('a', 150)},
         "\r\n" + repeat('a', 150),
         "\r\n" + repeat('a', 150),
         160,
         1,
         {1}},
        {"FourteenCharactersAt95MoveWholeToANewLine",
         95,
         {"abcdefghij xyz"},
         "\r\nabcdefghij xyz",
         "\r\nabcdefghij xyz",
         14,
         1,
         {1}},
        {"TextEndingAtColumn100StaysOnTheLine", 90, {"tail of it"}, "tail of it", "tail of it", 100, 0, {0}},
        {"HundredCharactersFromColumn0StayUnbroken",
         0,
         {repeat('a', 49) + " " + repeat('b', 50)},
         "A" + repeat('a', 48) + " " + repeat('b', 50),
         "A" + repeat('a', 48) + " " + repeat('b', 50),
         100,
         0,
         {0}},
        {"HundredAndOneCharactersBreakAtTheBlank",
         0,
         {repeat('a', 49) + " " + repeat('b', 51)},
         "A" + repeat('a', 48) + "\r\n" + repeat('b', 51),
         "A" + repeat('a', 48) + "\n" + repeat('b', 51),
         51,
         1,
         {1, 1}},
        // The search starts at index 99: a blank at index 100 is out of reach.
        {"BlankJustPastReachIsNoBreak",
         0,
         {repeat('a', 100) + " " + repeat('b', 5)},
         "\r\nA" + repeat('a', 99) + " " + repeat('b', 5),
         "\r\nA" + repeat('a', 99) + " " + repeat('b', 5),
         106,
         1,
         {1}},
        // Mid-line the search starts at 99 minus the start column, so the
        // line ends at column 99 and not one later.
        {"MidLineBreakKeepsTheLineShortOfColumn100",
         50,
         {repeat('a', 49) + " b " + repeat('c', 20)},
         repeat('a', 49) + "\r\nb " + repeat('c', 20),
         repeat('a', 49) + "\nb " + repeat('c', 20),
         22,
         1,
         {1, 1}},
        {"RemainderOf100IsBrokenAgain",
         0,
         {repeat('a', 50) + " " + repeat('b', 60) + " " + repeat('c', 39)},
         "A" + repeat('a', 49) + "\r\n" + repeat('b', 60) + "\r\n" + repeat('c', 39),
         "A" + repeat('a', 49) + "\n" + repeat('b', 60) + "\n" + repeat('c', 39),
         39,
         2,
         {1, 2, 2}},
        {"RemainderOf99IsWrittenWhole",
         0,
         {repeat('a', 50) + " " + repeat('b', 60) + " " + repeat('c', 38)},
         "A" + repeat('a', 49) + "\r\n" + repeat('b', 60) + " " + repeat('c', 38),
         "A" + repeat('a', 49) + "\n" + repeat('b', 60) + " " + repeat('c', 38),
         99,
         1,
         {1, 1}},
        // The column counts what followed the break character before the
        // blanks after it were skipped.
        {"BlanksAfterTheBreakAreSkippedButCounted",
         0,
         {repeat('a', 99) + "  " + repeat('b', 10)},
         "A" + repeat('a', 98) + "\r\n" + repeat('b', 10),
         "A" + repeat('a', 98) + "\n" + repeat('b', 10),
         11,
         1,
         {1, 1}},
        // Carriage returns are skipped after a break as blanks are; the line
        // feed after this one lies beyond the limit, so it is skipped too.
        {"CarriageReturnAfterTheBreakIsSkipped",
         0,
         {repeat('a', 99) + " \r\nbbb"},
         "A" + repeat('a', 98) + "\r\nbbb",
         "A" + repeat('a', 98) + "\nbbb",
         5,
         1,
         {1, 1}},
        {"TabIsABreakCharacter",
         0,
         {repeat('a', 60) + "\t" + repeat('b', 50)},
         "A" + repeat('a', 59) + "\r\n" + repeat('b', 50),
         "A" + repeat('a', 59) + "\n" + repeat('b', 50),
         50,
         1,
         {1, 1}},
        // A line feed beyond the limit is not honoured, but in the remainder
        // it serves as a break character like a blank.
        {"LineFeedInARemainderIsABreak",
         0,
         {repeat('a', 50) + " " + repeat('b', 60) + "\n" + repeat('c', 50)},
         "A" + repeat('a', 49) + "\r\n" + repeat('b', 60) + "\r\n" + repeat('c', 50),
         "A" + repeat('a', 49) + "\n" + repeat('b', 60) + "\n" + repeat('c', 50),
         50,
         2,
         {1, 2, 2}},
        {"UnhonouredLineFeedIsAnOrdinaryCharacter",
         50,
         {repeat('a', 60) + "\n" + repeat('b', 10)},
         "\r\n" + repeat('a', 60) + "\n" + repeat('b', 10),
         "\r\n" + repeat('a', 60) + "\n" + repeat('b', 10),
         71,
         1,
         {1}},

        {"CapitalAtColumn0", 0, {"hello"}, "Hello", "Hello", 5, 0, {0}},
        {"NoCapitalMidLine", 5, {"hello"}, "hello", "hello", 10, 0, {0}},
        {"OnlyALetterIsCapitalised", 0, {"1st and 2nd"}, "1st and 2nd", "1st and 2nd", 11, 0, {0}},
        {"LastLetterIsCapitalised", 0, {"zebra"}, "Zebra", "Zebra", 5, 0, {0}},
        {"CharactersBesideTheLettersAreNot", 0, {"`{|"}, "`{|", "`{|", 3, 0, {0}},
        {"CapitalIsReappliedAfterEachLineEnd",
         0,
         {"one\r\n", "two"},
         "One\r\nTwo",
         "One\r\nTwo",
         3,
         1,
         {1, 1}},
        // Only the first character of the whole text: a room's description
        // after its name line keeps its case.
        {"NoCapitalAfterALineFeedInsideTheText",
         0,
         {"[Whistling Wind Tavern, Alcove]\r\na quiet room"},
         "[Whistling Wind Tavern, Alcove]\r\na quiet room",
         "[Whistling Wind Tavern, Alcove]\r\na quiet room",
         12,
         1,
         {1, 1}},

        {"GoblinArrivalAtColumn0",
         0,
         {"an ugly goblin wanders into the room.\r\n"},
         "An ugly goblin wanders into the room.\r\n",
         "An ugly goblin wanders into the room.\r\n",
         0,
         1,
         {1}},
        {"GoblinArrivalMidLine",
         10,
         {"an ugly goblin wanders into the room.\r\n"},
         "an ugly goblin wanders into the room.\r\n",
         "an ugly goblin wanders into the room.\r\n",
         0,
         1,
         {1}},
        // Late on a line the line feed lies beyond the limit; the text is
        // broken at a blank and the line feed of the remainder is written as
        // it stands, so the column stays at the remainder's length.
        {"GoblinArrivalLateOnALine",
         70,
         {"an ugly goblin wanders into the room.\r\n"},
         "an ugly goblin wanders into\r\nthe room.\r\n",
         "an ugly goblin wanders into\nthe room.\r\n",
         11,
         1,
         {1, 1}},

        {"EmptyTextAtColumn0DoesNothing", 0, {""}, "", "", 0, 0, {}},
        {"EmptyTextMidLineOnlyScrolls", 42, {""}, "", "", 42, 0, {0}},
    };

    // The third line reaches column 97 with "left foot is "; "bleeding"
    // has no break character among its first 3 characters, so it starts a
    // new line and the blank before it stays behind.
    std::vector<uint32_t> injury_scrolls(14, 0);
    injury_scrolls.push_back(1);
    injury_scrolls.push_back(2);
    cases.push_back(
        {"HealthReportBreaksBeforeBleeding", 0, injury_pieces,
         "Your forehead is cut, your chest is torn apart, your right hand is bruised and your left "
         "foot is \r\nbleeding.\r\n",
         "Your forehead is cut, your chest is torn apart, your right hand is bruised and your left "
         "foot is \r\nbleeding.\r\n",
         0, 2, injury_scrolls});
    return cases;
}

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const Output_Case& c, std::ostream* os)
{
    *os << c.name;
}

class Output_Table : public testing::TestWithParam<Output_Case> {};

TEST_P(Output_Table, BoxStandardOutputCountersAndScrolls)
{
    const Output_Case& c = GetParam();
    use_fake();
    current_column = c.start_column;
    Output_Box* box = platform->output_box();
    for (const std::string& piece : c.pieces)
        output(box, "%s", piece.c_str());

    EXPECT_EQ(fake().box_text(), c.box);
    EXPECT_EQ(fake().standard_output, c.standard_output);
    EXPECT_EQ(current_column, c.column);
    EXPECT_EQ(num_lines, c.lines);
    EXPECT_EQ(fake().scrolls, c.scrolls);
}

INSTANTIATE_TEST_SUITE_P(Output, Output_Table, testing::ValuesIn(output_cases()),
                         [](const testing::TestParamInfo<Output_Case>& info) { return info.param.name; });

TEST(Output, ScrollsByTheLinesCountedSoFar)
{
    use_fake();
    num_lines = 41;
    current_column = 7;
    output(platform->output_box(), "%s", "two\r\nlines\r\n");
    EXPECT_EQ(fake().scrolls, (std::vector<uint32_t>{42, 43}));
    EXPECT_EQ(num_lines, 43);
}

// After 2^31 line breaks (about an hour of scripted input) the count goes
// on past the largest signed value in the same steps: the box is scrolled
// by the count read as unsigned, as it was before.
TEST(Output, LineCountPassesTheSignedLimitInStep)
{
    const uint32_t past = 2147483648u;
    const struct {
        const char* name;
        int32_t lines_before;
        std::string text;
        std::vector<uint32_t> scrolls;
        int32_t lines_after;
    } cases[] = {
        {"an honoured line end", INT32_MAX, "\r\n", {past}, INT32_MIN},
        {"two honoured line ends", INT32_MAX - 1, "two\r\nlines\r\n", {past - 1, past}, INT32_MIN},
        {"a break at a blank", INT32_MAX, repeat('a', 50) + " " + repeat('b', 99), {past, past}, INT32_MIN},
        {"a word too long to break", INT32_MAX, repeat('a', 150), {past}, INT32_MIN},
        {"the unsigned count wrapping", -1, "\r\n", {0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use_fake();
        num_lines = c.lines_before;
        output(platform->output_box(), "%s", c.text.c_str());
        EXPECT_EQ(fake().scrolls, c.scrolls);
        EXPECT_EQ(num_lines, c.lines_after);
    }
}

// A text with nothing to format is taken as it stands, "%s" pieces are
// joined, and only other conversions go to vsnprintf: whichever way, output
// writes what vsnprintf makes of the call, cut at 16383 characters, as if
// the text had been formatted (here "%.*s" of that, which only vsnprintf
// can format) and written at the same column.
TEST(Output, WritesWhatFormattingMakesOfTheCall)
{
    const std::string long_text = repeat('x', 20000);
    const std::string half = repeat('y', 10000) + " and " + repeat('z', 99);
    // Unknown to the compiler: a null "%s" argument, printed as the
    // runtime library prints it.
    const char* none = getenv("KARVOSK_TEST_NO_SUCH_VARIABLE");
    using Write = std::function<void(Output_Box*)>;
    using Format = std::function<int(char*, size_t)>;
    // clang-format off
#define CALL(...) {#__VA_ARGS__, [&](Output_Box* box) { output(box, __VA_ARGS__); }, \
                   [&](char* buffer, size_t size) { return snprintf(buffer, size, __VA_ARGS__); }}
    // clang-format on
    const struct {
        const char* name;
        Write write;
        Format format;
    } cases[] = {
        CALL("a constant"),
        CALL("one %% sign"),
        CALL("%s", "a lone argument"),
        CALL("%s", long_text.c_str()),
        CALL("%s", none),
        CALL("%s is ", "left foot"),
        CALL("%s is ", none),
        CALL("[%s]\r\n%s", "a room", "its description"),
        CALL("%s%s", half.c_str(), half.c_str()),
        CALL("%s of %d", "a goblin", 3),
        CALL("%5s|", "ab"),
        CALL("%s%%", "per cent after a piece: "),
    };
#undef CALL
    static char formatted[INPUT_CAPACITY + 1];
    for (uint32_t column : {0u, 50u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at column " + std::to_string(column));
            use_fake();
            current_column = column;
            c.write(platform->output_box());
            std::string box = fake().box_text();
            std::string standard_output = fake().standard_output;
            uint32_t column_after = current_column;
            int32_t lines = num_lines;

            int length = c.format(formatted, sizeof formatted);
            ASSERT_GE(length, 0);
            use_fake();
            current_column = column;
            output(platform->output_box(), "%.*s", static_cast<int>(strlen(formatted)), formatted);
            EXPECT_EQ(box, fake().box_text());
            EXPECT_EQ(standard_output, fake().standard_output);
            EXPECT_EQ(column_after, current_column);
            EXPECT_EQ(lines, num_lines);
        }
    }
}

TEST(Output, FormatsItsArguments)
{
    use_fake();
    output(platform->output_box(), "%s wanders into the room, %d of %d.", "a goblin", 2, 3);
    EXPECT_EQ(fake().box_text(), "A goblin wanders into the room, 2 of 3.");
}

// The formatted text holds as many characters as the longest entered line,
// whose echo it must fit; past that the text is cut, never written beyond.
TEST(Output, OverlongFormattedTextIsCut)
{
    use_fake();
    output(platform->output_box(), "%s", repeat('x', 20000).c_str());
    EXPECT_EQ(fake().box_text(), "\r\nX" + repeat('x', INPUT_CAPACITY - 1));
    EXPECT_EQ(current_column, INPUT_CAPACITY);
}

TEST(Output, IntroductionOfTheStartingWorld)
{
    use_fake();
    World world = build_starting_world(platform->output_box());

    const std::string first_line =
        "A large mahogany table sits in the center of the room.  Two dwarves are arguing about metals in the";
    const std::string second_line =
        "corner.  You notice a person shrouded in dark cloth, clearly not wanting to be seen.";
    ASSERT_EQ(first_line.size(), 99u);
    ASSERT_EQ(second_line.size(), 84u);
    EXPECT_EQ(fake().box_text(), "[Whistling Wind Tavern, Alcove]\r\n" + first_line + "\r\n" + second_line +
                                     "\r\nObvious exits: none\r\n");
    EXPECT_EQ(fake().standard_output, "[Whistling Wind Tavern, Alcove]\r\n" + first_line + "\n" +
                                          second_line + "\r\nObvious exits: none\r\n");
    EXPECT_EQ(fake().scrolls, (std::vector<uint32_t>{1, 2, 2, 3, 4}));
    EXPECT_EQ(num_lines, 4);
    EXPECT_EQ(current_column, 0u);

    tear_down(world);
}

// The box is a scrollback: once full, whole lines leave from its start, and
// standard output still gets every character.
TEST(Output, FullBoxDropsWholeOldestLines)
{
    use_fake();
    std::string old_text;
    for (int i = 0; old_text.size() + 64 <= BOX_CAPACITY - 30; ++i) {
        std::string line = "line " + std::to_string(100000 + i) + " of the scrollback";
        line.resize(62, '.');
        old_text += line + "\r\n";
    }
    box_store_append(fake().box, old_text.data(), old_text.size());
    ASSERT_EQ(fake().box_text(), old_text);

    reset_console();
    std::string added;
    for (int i = 0; i < 40; ++i) {
        std::string text = "an ugly goblin wanders into the room, and another, and another " +
                           std::to_string(i) + " of them.\r\n";
        output(platform->output_box(), "%s", text.c_str());
        added += text;
        added[added.size() - text.size()] = 'A';
    }
    EXPECT_EQ(fake().standard_output, added);

    std::string box = fake().box_text();
    std::string whole = old_text + added;
    EXPECT_LE(box.size(), BOX_CAPACITY);
    ASSERT_GE(whole.size(), box.size());
    size_t start = whole.size() - box.size();
    EXPECT_EQ(whole.substr(start), box) << "the box keeps the newest text";
    ASSERT_GT(start, 0u);
    EXPECT_EQ(whole[start - 1], '\n') << "only whole lines are dropped";
    // No more was dropped than needed: the line before would not fit.
    size_t previous_line = whole.rfind('\n', start - 2);
    size_t previous_start = previous_line == std::string::npos ? 0 : previous_line + 1;
    EXPECT_GT(whole.size() - previous_start, BOX_CAPACITY);
}

} // namespace
