// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The floor line mode is timed against: the game's own output read back and printed again, one printf a line.
//
// It does the least a program that prints the same text line by line can
// do: no parsing, no wrapping, output gathered in a 64 KiB buffer as line
// mode gathers its own. Given the game's standard output on standard
// input, its own standard output is the same bytes.
#include <cstdio>
#include <cstdlib>

int main()
{
    static char buffer[65536];
    setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    char* line = nullptr;
    size_t size = 0;
    while (getline(&line, &size, stdin) > 0)
        printf("%s", line);
    free(line);
    return fflush(stdout) == 0 && !ferror(stdin) ? 0 : 1;
}
