// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Whole runs through the fake window: a session in which goblins arrive,
// items move and attacks run (the sanitizer build checks that its end
// leaves nothing allocated), and a session long enough to fill the box.
#include <gtest/gtest.h>

#include <string>

#include "fake_platform.h"

namespace {

const std::string closing_prompt = "\nPress Enter to quit...";

size_t count_of(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

std::string with_plain_line_ends(const std::string& text)
{
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const bool line_end = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        if (!line_end)
            plain += text[i];
    }
    return plain;
}

} // namespace

TEST(Session, GoblinsItemsAndAttacksThenTeardown)
{
    reset_fake();
    // Six seconds pass at every idle turn, so every turn has a spawner
    // attempt; twenty attempts all but certainly let the three goblins in,
    // whatever the rolls.
    fake().counter_step = 6000;
    for (int turn = 0; turn < 20; ++turn)
        fake().push(EVENT_NONE);
    for (const char* line : {"look", "swap", "wear other boots", "attack goblin", "a g", "inventory",
                             "equipment", "look goblin", "health", "quit"})
        fake().enter(line);

    EXPECT_EQ(run_game(fake_platform()), 0);

    const std::string& out = fake().standard_output;
    const std::string room_line = "[Whistling Wind Tavern, Alcove]\r\n";
    EXPECT_EQ(out.substr(0, room_line.size()), room_line);
    EXPECT_EQ(count_of(out, "An ugly goblin wanders into the room.\r\n"), 3u);
    EXPECT_NE(out.find("You also see an ugly goblin, an ugly goblin, and an ugly goblin.\r\n"),
              std::string::npos);
    EXPECT_NE(out.find("You move boots to your left hand."), std::string::npos);
    EXPECT_NE(out.find("You equip a pair of moccassin boots."), std::string::npos);
    EXPECT_EQ(count_of(out, "Attack speed = 1.000000\r\n"), 2u);
    EXPECT_EQ(count_of(out, "(after applying weapon skill modifier)\r\n"), 2u);
    EXPECT_NE(out.find("You see an ugly goblin."), std::string::npos);
    ASSERT_GE(out.size(), closing_prompt.size());
    EXPECT_EQ(out.substr(out.size() - closing_prompt.size()), closing_prompt);
}

TEST(Session, BoxStaysAtItsCapAndKeepsShowingTheNewestText)
{
    reset_fake();
    const int commands = 3000; // about 520000 characters, twice what the box holds
    for (int i = 0; i < commands; ++i)
        fake().enter("health");
    fake().enter("look");

    EXPECT_EQ(run_game(fake_platform()), 0);

    std::string out = fake().standard_output;
    ASSERT_EQ(out.substr(out.size() - closing_prompt.size()), closing_prompt);
    out.resize(out.size() - closing_prompt.size());
    // Standard output lost nothing.
    EXPECT_EQ(count_of(out, "You are full of energy.\r\n"), static_cast<size_t>(commands));

    // The box is full to within one line, holds the newest text, and
    // begins where a line began.
    std::string box = fake().box_text();
    EXPECT_LE(box.size(), BOX_CAPACITY);
    EXPECT_GT(box.size(), BOX_CAPACITY - 200);
    std::string box_plain = with_plain_line_ends(box);
    std::string out_plain = with_plain_line_ends(out);
    ASSERT_LT(box_plain.size(), out_plain.size());
    size_t start = out_plain.size() - box_plain.size();
    EXPECT_EQ(out_plain.substr(start), box_plain);
    EXPECT_EQ(out_plain[start - 1], '\n');
    EXPECT_NE(box.find(">look\r\n[Whistling Wind Tavern, Alcove]\r\n"), std::string::npos);
    const std::string last = "clearly not wanting to be seen.\r\n";
    EXPECT_EQ(box.substr(box.size() - last.size()), last);
}
