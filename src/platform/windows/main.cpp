// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The Windows program: WinMain, which runs the game in the Windows window.
#include <windows.h>

#include "platform/platform.h"
#include "platform/windows/layer.h"

int WINAPI WinMain(HINSTANCE program, HINSTANCE previous, LPSTR, int show)
{
    win32_binary_streams();
    return run_game(win32_platform(program, previous, show));
}
