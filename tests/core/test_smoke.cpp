// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

#include <gtest/gtest.h>

#include "fake_platform.h"

// No quit is entered: the run must also end once the script runs out. The name line is 31
// characters, its carriage return the 32nd.
TEST(Run, ScriptedSessionEndsWithClosingPrompt)
{
    reset_fake();
    fake().enter("look");
    EXPECT_EQ(run_game(fake_platform()), 0);
    const std::string& out = fake().standard_output;
    EXPECT_EQ(out.substr(0, 32), "[Whistling Wind Tavern, Alcove]\r");
    EXPECT_EQ(out.substr(out.size() - 23), "\nPress Enter to quit...");
}
