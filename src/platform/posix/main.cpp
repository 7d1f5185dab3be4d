// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The Linux program: the terminal window when standard input is a
// terminal, line mode otherwise.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/layers.h"
#include "platform/posix/services.h"

namespace {

const char help[] = "Usage: karvosk [OPTION]...\n"
                    "Karvosk, a text adventure: a window drawn in the terminal when standard input\n"
                    "is one, line by line from standard input otherwise.\n"
                    "\n"
                    "  -h, --help       show this help and exit\n"
                    "  -V, --version    show the version and exit\n"
                    "      --line-mode  play line by line from standard input, even at a terminal\n"
                    "      --           end the options\n";

const char usage[] = "Usage: karvosk [-h] [-V] [--line-mode] [--]\n";

// The GNU form: the name and version, the copyright, the licence, and the
// warranty there is not.
const char version[] = "karvosk " KARVOSK_VERSION "\n"
                       "Copyright (C) 2026 The Karvosk developers\n"
                       "License MIT: the MIT License <https://spdx.org/licenses/MIT.html>\n"
                       "This is free software: you are free to change and redistribute it.\n"
                       "There is NO WARRANTY, to the extent permitted by law.\n";

// A help or version text that never arrived is a failure the caller must
// be able to see, as the GNU tools report it.
int print_and_exit(const char* text)
{
    Posix_Output out = {STDOUT_FILENO};
    posix_write(out, text, strlen(text), &POSIX_WAIT_FOREVER);
    if (out.failure == 0)
        return 0;
    fprintf(stderr, "karvosk: cannot write standard output: %s\n", strerror(out.failure));
    return 1;
}

// The terminal could not be drawn on, so the game is played as a script
// would play it; a player who expected the window is told why.
void say_why_there_is_no_window(int failure)
{
    const char* terminal = getenv("TERM");
    if (failure == ENOMEM)
        fprintf(stderr, "karvosk: too little memory to show the window; playing line by line\n");
    else if (failure == ELIBACC)
        fprintf(stderr, "karvosk: cannot load the window (%s); playing line by line\n",
                window_library_failure());
    else if (failure == EMFILE || failure == ENFILE)
        fprintf(stderr, "karvosk: too many open files to show the window (the limit on open descriptors, "
                        "ulimit -n); playing line by line\n");
    else if (terminal && terminal[0] != '\0')
        fprintf(stderr, "karvosk: this terminal cannot show the window (TERM=%s); playing line by line\n",
                terminal);
    else
        fprintf(stderr,
                "karvosk: this terminal cannot show the window (TERM is not set); playing line by line\n");
}

} // namespace

int main(int argc, char** argv)
{
    bool force_line_mode = false;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!options_ended) {
            if (strcmp(argument, "-h") == 0 || strcmp(argument, "--help") == 0)
                return print_and_exit(help);
            if (strcmp(argument, "-V") == 0 || strcmp(argument, "--version") == 0)
                return print_and_exit(version);
            if (strcmp(argument, "--line-mode") == 0) {
                force_line_mode = true;
                continue;
            }
            if (strcmp(argument, "--") == 0) {
                options_ended = true;
                continue;
            }
            if (argument[0] == '-' && argument[1] != '\0') {
                fprintf(stderr, "karvosk: unknown option '%s'\n%s", argument, usage);
                return 2;
            }
        }
        fprintf(stderr, "karvosk: unexpected argument '%s'\n%s", argument, usage);
        return 2;
    }

    // A reader that goes away must not take the game down with it (nor
    // leave the terminal raw): the failed write says so, and each layer
    // decides what follows.
    signal(SIGPIPE, SIG_IGN);

    const Platform* layer = nullptr;
    if (!force_line_mode && isatty(STDIN_FILENO)) {
        errno = 0;
        layer = terminal_platform();
        if (!layer)
            say_why_there_is_no_window(errno);
    }
    if (!layer)
        layer = line_mode_platform();
    return run_game(layer);
}
