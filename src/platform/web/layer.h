// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The web layer, for the page's main.
#pragma once

struct Platform;

const Platform* web_platform();
// The game has ended with exit_code: the console shows the last of its
// text, and the page offers another game.
void web_game_over(int exit_code);
