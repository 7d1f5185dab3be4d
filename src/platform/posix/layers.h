// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The two ways of playing on Linux.
#pragma once

struct Platform;

// Every line read from standard input is an entered line.
const Platform* line_mode_platform();

// The window drawn in the terminal on standard input; null when the
// terminal cannot be used, so the caller falls back to line mode, with
// errno ENOMEM when there is too little memory for the window.
const Platform* terminal_platform();
