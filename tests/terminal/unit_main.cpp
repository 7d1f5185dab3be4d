// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The terminal window's unit tests run in a UTF-8 locale, as a player's terminal usually is.
#include <clocale>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
        setlocale(LC_CTYPE, "en_US.UTF-8");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
