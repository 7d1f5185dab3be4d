// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Loaded into the game by tmux_e2e.sh: memfd_create is refused, as it is to a process that has as many descriptors open as it may (EMFILE).
#include <cerrno>

extern "C" int memfd_create(const char*, unsigned int)
{
    errno = EMFILE;
    return -1;
}
