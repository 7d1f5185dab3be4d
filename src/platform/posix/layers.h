// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The two ways of playing on Linux.
#pragma once

struct Platform;

// Every line read from standard input is an entered line.
const Platform* line_mode_platform();

// The window drawn in the terminal on standard input; null when the
// terminal cannot be used, so the caller falls back to line mode, with
// errno ENOMEM when there is too little memory for the window, and ELIBACC
// when its library cannot be loaded (window_library_failure() says why).
const Platform* terminal_platform();

// Why the window's library could not be loaded, as the loader put it.
const char* window_library_failure();

// The window lives in a library of its own (src/platform/terminal/), with
// curses and the C++ library, which line mode never loads:
// terminal_platform() loads it where the window is wanted, and calls this,
// its one entry point.
extern "C" const Platform* karvosk_window_platform();
