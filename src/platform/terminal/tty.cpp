// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Owning the terminal: the tty, its modes and signals, standard error held aside, and the terminal handed back on every way out.
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/services.h"
#include "platform/terminal/terminal.h"

#include "platform/terminal/curses_wide.h"

namespace terminal_window {

Window_State window;

namespace {

// The box and the input line hold deques, which ask for memory even when
// empty. Made before main, they would end a program started with little
// memory before it could play at all, line by line too; they are made when
// the terminal is taken, and kept until the program ends.
alignas(Output_Rows) unsigned char box_room[sizeof(Output_Rows)];
alignas(Input_Line) unsigned char input_room[sizeof(Input_Line)];

} // namespace

Output_Rows& box_rows = *reinterpret_cast<Output_Rows*>(box_room);
Input_Line& input_line = *reinterpret_cast<Input_Line*>(input_room);

volatile sig_atomic_t stop_signal = 0;
volatile sig_atomic_t close_signals = 0;
volatile sig_atomic_t restoring = 0;
volatile sig_atomic_t resized = 0;

namespace {

FILE* tty = nullptr;
SCREEN* screen = nullptr;
termios shell_modes{};
bool have_shell_modes = false;
// What puts the terminal back when curses cannot be called: sgr0, cnorm,
// rmkx, rmcup and the rest, gathered at the start.
char reset_sequence[512] = {};
size_t reset_length = 0;
// The xterm family keeps a stack of titles, so the one it had can be put
// back; elsewhere the title is left alone.
bool title_set = false;
bool alternate_screen = false;
// The terminal was opened anew, so its descriptor's settings are ours alone.
bool own_tty_description = false;

const char push_title[] = "\033[22;0t\033]2;Karvosk\007";
const char pop_title[] = "\033[23;0t";

// A terminal that brackets a paste, asked to: the key decoder then takes a
// paste as one key. The terminal says so in its description (BE, BD); the
// xterm family has it without saying.
char paste_on[32] = {};
char paste_off[32] = {};

// What the window needs over what line mode does, most of it the terminal's
// locale and curses' screens. With less address space left than this the
// game is played line by line from the start: a window given up halfway
// would keep the locale it loaded, and line mode would then be short of it.
constexpr size_t WINDOW_MEMORY = size_t{1024} * 1024;

bool room_for_window()
{
    // Address space alone, never touched.
    void* room = mmap(nullptr, WINDOW_MEMORY, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        return false;
    munmap(room, WINDOW_MEMORY);
    return true;
}

void add_reset_text(const char* text, size_t length)
{
    if (reset_length + length >= sizeof reset_sequence)
        return;
    memcpy(reset_sequence + reset_length, text, length);
    reset_length += length;
}

bool has_capability(const char* capability)
{
    char* sequence = tigetstr(capability);
    // (char*) -1 says the name is no string capability.
    return sequence != nullptr && reinterpret_cast<intptr_t>(sequence) != -1 && *sequence != '\0';
}

void add_reset(const char* capability)
{
    if (has_capability(capability)) {
        const char* sequence = tigetstr(capability);
        add_reset_text(sequence, strlen(sequence));
    }
}

void write_to_tty(const char* text)
{
    Posix_Output tty_out = {window.tty_fd};
    posix_write(tty_out, text, strlen(text), &POSIX_WAIT_FOREVER);
}

// The sequences that turn bracketed paste on and off, when the terminal
// has it.
void find_bracketed_paste(bool xterm)
{
    const char* on = has_capability("BE") ? tigetstr("BE") : nullptr;
    const char* off = has_capability("BD") ? tigetstr("BD") : nullptr;
    if (on == nullptr || off == nullptr || strlen(on) >= sizeof paste_on || strlen(off) >= sizeof paste_off) {
        if (!xterm)
            return;
        on = "\033[?2004h";
        off = "\033[?2004l";
    }
    strcpy(paste_on, on);
    strcpy(paste_off, off);
}

bool same_terminal(int fd, const struct stat& terminal)
{
    struct stat other;
    return fstat(fd, &other) == 0 && S_ISCHR(other.st_mode) && other.st_rdev == terminal.st_rdev;
}

// The terminal, ours once curses is done with it, never blocks a write: a
// terminal that reads nothing cannot keep the close signals from ending
// the game. A descriptor shared with the shell is left as the shell has it.
void write_to_terminal_without_blocking()
{
    if (own_tty_description) {
        int flags = fcntl(window.tty_fd, F_GETFL);
        if (flags >= 0)
            fcntl(window.tty_fd, F_SETFL, flags | O_NONBLOCK);
    }
    window.tty_out = posix_output(window.tty_fd);
}

void give_back_at_exit()
{
    give_back_terminal();
    Close_Watch watch = close_watch(&close_signals);
    console_finish(window.console, told_to_end() ? nullptr : &watch);
}

// A signal that ends the process: curses cannot be called from here, so
// the terminal's modes and screen are put back by hand, with the text of
// the session after them, before the signal does what it would have done.
struct sigaction fatal_previous[NSIG];

// cppcheck-suppress constParameterCallback ; sigaction's type for a handler
void on_fatal_signal(int signal_number, siginfo_t* info, void*)
{
    if (!restoring && window.active) {
        restoring = 1;
        write_to_terminal_without_blocking();
        Close_Watch watch = close_watch(&close_signals);
        Posix_Wait room = close_wait(watch);
        if (reset_length > 0)
            posix_write(window.tty_out, reset_sequence, reset_length, &room);
        if (have_shell_modes)
            tcsetattr(window.tty_fd, TCSANOW, &shell_modes);
        // What was typed for the window is the window's: the shell that
        // reads the terminal next must not run it.
        tcflush(window.tty_fd, TCIFLUSH);
        console_hand_back(window.console, window.tty_out, watch);
    }
    // Standard output elsewhere gets what it takes now.
    console_drain(window.console, nullptr);
    sigaction(signal_number, &fatal_previous[signal_number], nullptr);
    // A fault raised by the instruction itself comes back when the handler
    // returns, now to the previous handler; any other signal is raised anew.
    bool from_fault = info->si_code > 0 && (signal_number == SIGSEGV || signal_number == SIGBUS ||
                                            signal_number == SIGFPE || signal_number == SIGILL);
    if (!from_fault) {
        sigset_t just_this;
        sigemptyset(&just_this);
        sigaddset(&just_this, signal_number);
        raise(signal_number);
        // cppcheck-suppress unreachableCode ; raise only leaves the signal pending: the handler blocks it
        sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    }
}

// Closing the window: the game stops at its next turn.
void on_close_signal(int signal_number)
{
    stop_signal = signal_number;
    close_signals = close_signals + 1;
}

void on_resize(int)
{
    resized = 1;
}

struct sigaction close_previous[NSIG];
int handled_signals[32];
size_t handled_count = 0;

void handle(int signal_number, const struct sigaction& action, const struct sigaction& previous)
{
    close_previous[signal_number] = previous;
    handled_signals[handled_count++] = signal_number;
    sigaction(signal_number, &action, nullptr);
}

void install_signal_handlers()
{
    struct sigaction close_action = {};
    close_action.sa_handler = on_close_signal;
    sigemptyset(&close_action.sa_mask);
    // No SA_RESTART: the closing prompt's wait must end on a signal.
    close_action.sa_flags = 0;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous = {};
        sigaction(signal_number, nullptr, &previous);
        // A hangup or interrupt the player's shell told us to ignore stays
        // ignored.
        if (previous.sa_handler == SIG_IGN && signal_number != SIGTERM)
            continue;
        handle(signal_number, close_action, previous);
    }

    // The size is taken from the terminal at the next turn.
    struct sigaction resize_action = {};
    resize_action.sa_handler = on_resize;
    sigemptyset(&resize_action.sa_mask);
    resize_action.sa_flags = SA_RESTART;
    struct sigaction resize_previous = {};
    sigaction(SIGWINCH, nullptr, &resize_previous);
    handle(SIGWINCH, resize_action, resize_previous);

    static char alternate_stack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    sigaltstack(&stack, nullptr);

    struct sigaction fatal_action = {};
    fatal_action.sa_sigaction = on_fatal_signal;
    sigemptyset(&fatal_action.sa_mask);
    fatal_action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS, SIGXCPU,
                              SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF}) {
        struct sigaction previous = {};
        sigaction(signal_number, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN)
            continue;
        fatal_previous[signal_number] = previous;
        handle(signal_number, fatal_action, previous);
    }
}

// When there is no window after all, the game goes on in line mode with
// the signals as it found them.
void remove_signal_handlers()
{
    for (size_t i = 0; i < handled_count; ++i)
        sigaction(handled_signals[i], &close_previous[handled_signals[i]], nullptr);
    handled_count = 0;
}

// Gives up on the window before it was shown; errno is left as failure,
// which says why (0: the terminal cannot show it).
const Platform* no_window(const char* locale, int failure)
{
    if (screen) {
        endwin();
        delscreen(screen);
        screen = nullptr;
    }
    if (tty) {
        fclose(tty);
        tty = nullptr;
        window.tty_fd = -1;
    }
    remove_signal_handlers();
    setlocale(LC_CTYPE, locale);
    errno = failure;
    return nullptr;
}

bool xterm_family()
{
    const char* name = getenv("TERM");
    return name != nullptr && strncmp(name, "xterm", 5) == 0;
}

} // namespace

// The game's own counter, so the terminal's waits and the spawner's idle
// time are read off one clock.
int64_t now_ms()
{
    return posix_now_ns() / 1000000;
}

bool told_to_end()
{
    return window.hung_up || stop_signal == SIGTERM || stop_signal == SIGHUP || window.console.replay_cut;
}

void give_back_terminal()
{
    if (window.console.given_back || !window.active || restoring)
        return;
    restoring = 1;
    if (window.mouse)
        mousemask(0, nullptr);
    endwin();
    window.active = false;
    write_to_terminal_without_blocking();
    Close_Watch watch = close_watch(&close_signals);
    Posix_Wait room = close_wait(watch);
    if (title_set)
        posix_write(window.tty_out, pop_title, sizeof pop_title - 1, &room);
    posix_write(window.tty_out, paste_off, strlen(paste_off), &room);
    // The window stays on a terminal that has no second screen; the text
    // after it starts on a line of its own below the window.
    if (!alternate_screen)
        posix_write(window.tty_out, "\r\n", 2, &room);
    console_hand_back(window.console, window.tty_out, watch);
    if (window.console.saved_stderr >= 0) {
        close(window.console.saved_stderr);
        window.console.saved_stderr = -1;
    }
}

void suspend_window()
{
    Posix_Output tty_out = {window.tty_fd};
    if (title_set)
        posix_write(tty_out, pop_title, sizeof pop_title - 1, &POSIX_WAIT_FOREVER);
    write_to_tty(paste_off);
    // As the terminal's own suspend key would: the whole job stops, and
    // curses hands the terminal back until it is continued.
    kill(0, SIGTSTP);
    if (title_set)
        posix_write(tty_out, push_title, sizeof push_title - 1, &POSIX_WAIT_FOREVER);
    write_to_tty(paste_on);
    window.repaint = true;
    window.dirty = true;
}

void follow_resize()
{
    resized = 0;
    winsize size{};
    if (ioctl(window.tty_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resize_term(size.ws_row, size.ws_col);
    window.layout = layout_for(LINES, COLS);
    window.repaint = true;
    window.dirty = true;
}

const Platform* take_terminal()
{
    if (!isatty(STDIN_FILENO))
        return nullptr;
    struct stat terminal;
    if (fstat(STDIN_FILENO, &terminal) != 0)
        return nullptr;
    if (!room_for_window()) {
        errno = ENOMEM;
        return nullptr;
    }
    try {
        new (box_room) Output_Rows();
        new (input_room) Input_Line();
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return nullptr;
    }

    // Characters in the terminal's encoding; numbers stay as the game
    // prints them everywhere.
    char locale[256] = "C";
    const char* current = setlocale(LC_CTYPE, nullptr);
    if (current && strlen(current) < sizeof locale)
        strcpy(locale, current);
    setlocale(LC_CTYPE, "");
    window.keys.utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    // A slow link may part a key's bytes by more than the usual delay;
    // ESCDELAY, which every curses program honours, says how long to wait.
    window.keys.delay_ms = escape_delay_ms(getenv("ESCDELAY"));
    // Draw on the terminal standard input reads from, whatever standard
    // output has been sent to; never on a standard stream's number, which
    // the stderr capture may take over.
    const char* name = ttyname(STDIN_FILENO);
    int fd = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (fd >= 0 && fd <= STDERR_FILENO) {
        int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(fd);
        fd = moved;
    }
    own_tty_description = fd >= 0;
    if (fd < 0)
        fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (fd < 0)
        return no_window(locale, errno);
    // Curses reads the terminal's description from a file: with no
    // descriptor left for that, it would take the terminal for one it does
    // not know.
    int spare = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (spare < 0) {
        int failure = errno;
        close(fd);
        return no_window(locale, failure);
    }
    close(spare);
    tty = fdopen(fd, "w");
    if (tty == nullptr) {
        int failure = errno;
        close(fd);
        return no_window(locale, failure);
    }
    window.tty_fd = fd;
    have_shell_modes = tcgetattr(fd, &shell_modes) == 0;

    // Before curses starts, so that it keeps its hands off these signals.
    install_signal_handlers();

    screen = newterm(nullptr, tty, stdin);
    if (screen == nullptr)
        return no_window(locale, errno);
    // A terminal that cannot place its cursor cannot show a window.
    if (!has_capability("cup"))
        return no_window(locale, 0);
    window.active = true;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    // The keys are read and decided here, not by curses, and nothing it
    // draws waits for them.
    keypad(stdscr, TRUE);
    typeahead(-1);
    if (mousemask(BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr) != 0) {
        window.mouse = true;
        mouseinterval(0);
    }

    alternate_screen = has_capability("smcup");
    add_reset("sgr0");
    add_reset("cnorm");
    add_reset("rmkx");
    add_reset("rmcup");
    if (window.mouse) {
        static const char mouse_off[] = "\033[?1006l\033[?1000l";
        add_reset_text(mouse_off, sizeof mouse_off - 1);
    }
    if (xterm_family()) {
        Posix_Output tty_out = {fd};
        posix_write(tty_out, push_title, sizeof push_title - 1, &POSIX_WAIT_FOREVER);
        title_set = true;
        add_reset_text(pop_title, sizeof pop_title - 1);
    }
    find_bracketed_paste(xterm_family());
    write_to_tty(paste_on);
    add_reset_text(paste_off, strlen(paste_off));

    window.layout = layout_for(LINES, COLS);
    box_rows.wrap_width = std::max(window.layout.output_width, 1);
    console_open(window.console, same_terminal(STDOUT_FILENO, terminal),
                 same_terminal(STDERR_FILENO, terminal));
    atexit(give_back_at_exit);
    return &terminal_layer;
}

} // namespace terminal_window
