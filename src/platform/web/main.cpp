// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The web page's program: the game run in the page's window.
#include "platform/platform.h"
#include "platform/web/layer.h"

int main()
{
    int code = run_game(web_platform());
    web_game_over(code);
    return code;
}
