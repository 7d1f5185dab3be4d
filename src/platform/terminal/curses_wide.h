// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// curses as the terminal window's curses files include it: wide characters, no function-like macros.
#pragma once

// Without its function-like macros: they would rewrite calls such as
// std::string::clear() and erase().
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
