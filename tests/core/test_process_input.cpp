// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Parsing an entered line into a command id and its argument text, and the
// dispatch of the ids that have no handler.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "command.h"
#include "fake_platform.h"

namespace {

constexpr size_t LINE_SIZE = INPUT_CAPACITY + 1;

struct Parse_Case {
    std::string line;
    int32_t id;
    std::string argument; // the buffer afterwards; for id 0 the line itself
};

// Runs process_input on a line buffer like the loop's and checks the id and
// the buffer, and for id 0 that not a byte of it changed.
void check_parse(const Parse_Case& c)
{
    SCOPED_TRACE("line \"" + c.line + "\"");
    std::vector<char> buffer(LINE_SIZE, '#');
    memcpy(buffer.data(), c.line.c_str(), c.line.size() + 1);
    std::vector<char> before = buffer;

    EXPECT_EQ(process_input(buffer.data()), c.id);
    EXPECT_EQ(std::string(buffer.data()), c.argument);
    if (c.id == COMMAND_NONE) {
        EXPECT_TRUE(buffer == before) << "the buffer must be left as it was";
    }
}

TEST(Process_Input, ArgumentText)
{
    const Parse_Case cases[] = {
        {"look", 11, ""},
        {"   look     goblin", 11, "goblin"},
        {"l\tgoblin", 11, "goblin"},
        {"\t look \t at\tthe goblin", 11, "at\tthe goblin"},
        {"wear helmet ", 4, "helmet "},
        {"wear helmet  \t", 4, "helmet  \t"},
        {"wear helmet\n", 4, "helmet"},
        {"wear helmet\r\n", 4, "helmet\r"},
        {"wear helmet\n\n", 4, "helmet\n"},
        {"wear    ", 4, ""},
        {"wear", 4, ""},
        // A line feed or carriage return right after the word starts the
        // argument text.
        {"wear\n", 4, ""},
        {"wear\r", 4, "\r"},
        {"wear\r\n", 4, "\r"},
        {"look\rgoblin", 11, "\rgoblin"},
        {"look \rgoblin", 11, "\rgoblin"},
        {"a %s%d%n", 6, "%s%d%n"},
    };
    for (const Parse_Case& c : cases)
        check_parse(c);
}

TEST(Process_Input, LinesThatNameNoCommand)
{
    const Parse_Case cases[] = {
        {"", 0, ""},
        {"   ", 0, "   "},
        {" \t \t", 0, " \t \t"},
        {"\n", 0, "\n"},
        {"\r\n", 0, "\r\n"},
        {"  \nlook", 0, "  \nlook"},
        {"\t\rlook", 0, "\t\rlook"},
        // Letter case counts, and the word must be a beginning of the keyword.
        {"Look", 0, "Look"},
        {"LOOK goblin\n", 0, "LOOK goblin\n"},
        {"lOok", 0, "lOok"},
        {"Quit", 0, "Quit"},
        {"looking", 0, "looking"},
        {"quitx", 0, "quitx"},
        {"healthy\n", 0, "healthy\n"},
        {"swapped hands", 0, "swapped hands"},
        {"x", 0, "x"},
        {"100%", 0, "100%"},
        {"%s", 0, "%s"},
        {"-look", 0, "-look"},
    };
    for (const Parse_Case& c : cases)
        check_parse(c);
}

// Every beginning of every keyword, with the words that begin alike decided
// by the table's order.
TEST(Process_Input, EveryPrefixOfEveryKeyword)
{
    const std::map<std::string, int32_t> won_by_an_earlier_row = {
        {"s", 7},    {"sw", 7},    {"swa", 7},  {"swap", 7},  {"si", 8},     {"sit", 8},
        {"st", 9},   {"sta", 9},   {"stan", 9}, {"stand", 9}, {"h", 10},     {"he", 10},
        {"hel", 10}, {"help", 10}, {"hea", 12}, {"heal", 12}, {"healt", 12}, {"health", 12},
    };
    const std::pair<const char*, int32_t> keywords[] = {
        {"quit", 1}, {"inventory", 2}, {"equipment", 3}, {"wear", 4},  {"remove", 5}, {"attack", 6},
        {"swap", 7}, {"sit", 8},       {"stand", 9},     {"help", 10}, {"look", 11},  {"health", 12},
    };
    for (const auto& [keyword, id] : keywords) {
        std::string word(keyword);
        for (size_t length = 1; length <= word.size(); ++length) {
            std::string prefix = word.substr(0, length);
            auto decided = won_by_an_earlier_row.find(prefix);
            int32_t expected = decided == won_by_an_earlier_row.end() ? id : decided->second;
            check_parse({prefix, expected, ""});
            check_parse({" " + prefix + " it", expected, "it"});
        }
    }
}

TEST(Process_Input, TableHoldsTheTwelveWordsInOrder)
{
    const char* words[] = {"quit", "inventory", "equipment", "wear", "remove", "attack",
                           "swap", "sit",       "stand",     "help", "look",   "health"};
    for (int32_t row = 0; row < 12; ++row) {
        EXPECT_STREQ(Command_Table[row].keyword, words[row]);
        EXPECT_EQ(Command_Table[row].id, row + 1);
    }
    EXPECT_STREQ(Command_Table[12].keyword, "");
    EXPECT_EQ(Command_Table[12].id, 0);
}

TEST(Process_Input, NoBufferYieldsNone)
{
    EXPECT_EQ(process_input(nullptr), COMMAND_NONE);
}

// The argument text moves onto itself; a longest line shows whether the
// move was safe for overlapping text.
TEST(Process_Input, LongArgumentMovesOverItself)
{
    std::string argument;
    for (int i = 0; argument.size() < LINE_SIZE; ++i)
        argument += std::to_string(i) + ",";
    argument.resize(LINE_SIZE - 1 - 10);
    check_parse({"  look    " + argument, 11, argument});
    check_parse(
        {"l " + argument.substr(0, argument.size() - 1) + "\n", 11, argument.substr(0, argument.size() - 1)});
}

TEST(Dispatch, IdsWithoutAHandlerAnswerWhat)
{
    for (int32_t id : {0, 8, 9, 10, 13, 99, -1}) {
        SCOPED_TRACE("id " + std::to_string(id));
        use_fake();
        int32_t running = 1;
        char argument[] = "";
        dispatch_command(id, platform->output_box(), nullptr, argument, &running);
        EXPECT_EQ(fake().box_text(), "What?");
        EXPECT_EQ(fake().standard_output, "What?");
        EXPECT_EQ(running, 1);
    }
}

TEST(Dispatch, QuitClearsRunningAndWritesNothing)
{
    use_fake();
    int32_t running = 1;
    char argument[] = "";
    dispatch_command(COMMAND_QUIT, platform->output_box(), nullptr, argument, &running);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(fake().box_text(), "");
    EXPECT_EQ(fake().standard_output, "");
}

} // namespace
