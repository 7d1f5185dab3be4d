// The Linux program: the terminal window when standard input is a
// terminal, line mode otherwise.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "linux_layers.h"
#include "platform.h"

namespace {

const char usage[] = "usage: karvosk [--line-mode] [--help] [--version]\n"
                     "  --line-mode  read commands line by line from standard input, even on a terminal\n";

} // namespace

int main(int argc, char** argv)
{
    bool force_line_mode = false;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0) {
            printf("Karvosk, a text adventure.\n%s", usage);
            return 0;
        }
        if (strcmp(argv[i], "--version") == 0) {
            printf("karvosk %s\n", KARVOSK_VERSION);
            return 0;
        }
        if (strcmp(argv[i], "--line-mode") == 0) {
            force_line_mode = true;
            continue;
        }
        fprintf(stderr, "karvosk: unknown option '%s'\n%s", argv[i], usage);
        return 2;
    }

    // A reader that goes away must not take the game down with it.
    signal(SIGPIPE, SIG_IGN);

    const Platform* layer = nullptr;
    if (!force_line_mode && isatty(STDIN_FILENO))
        layer = terminal_platform();
    if (!layer)
        layer = line_mode_platform();
    run_game(layer);
    return 0;
}
