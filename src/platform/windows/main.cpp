// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The Windows program: WinMain, which runs the game in the Windows window.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/platform.h"
#include "platform/windows/layer.h"

int WINAPI WinMain(HINSTANCE program, HINSTANCE previous, LPSTR, int show)
{
    // Standard output carries the same bytes as the Linux program's, so no
    // newline translation by the runtime in either direction.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return run_game(win32_platform(program, previous, show));
}
