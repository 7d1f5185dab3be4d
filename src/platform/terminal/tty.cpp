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

Terminal term;

namespace {

// The box and the input line hold deques, which ask for memory even when
// empty. Made before main, they would end a program started with little
// memory before it could play at all, line by line too; they are made when
// the terminal is taken, and kept until the program ends.
alignas(Output_Rows) unsigned char box_room[sizeof(Output_Rows)];
alignas(Input_Line) unsigned char input_room[sizeof(Input_Line)];

} // namespace

Output_Rows& the_box = *reinterpret_cast<Output_Rows*>(box_room);
Input_Line& the_input = *reinterpret_cast<Input_Line*>(input_room);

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
        char* sequence = tigetstr(capability);
        add_reset_text(sequence, strlen(sequence));
    }
}

bool same_terminal(int fd, const struct stat& terminal)
{
    struct stat other;
    return fstat(fd, &other) == 0 && S_ISCHR(other.st_mode) && other.st_rdev == terminal.st_rdev;
}

// Standard error's reports are small, so they are captured in memory, where
// a full or small $TMPDIR cannot lose them; a scratch file only where there
// is no memfd.
void capture_stderr()
{
    int capture = memory_scratch_file();
    if (capture < 0)
        capture = make_scratch_file();
    if (capture < 0)
        return;
    int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (saved < 0) {
        close(capture);
        return;
    }
    fflush(stderr);
    if (dup2(capture, STDERR_FILENO) < 0) {
        close(saved);
        close(capture);
        return;
    }
    term.saved_stderr = saved;
    term.captured_stderr = capture;
}

void replay_stderr(Text_Writer& shown, off_t from, off_t to)
{
    char chunk[4096];
    while (from < to && !shown.stopped()) {
        size_t wanted =
            static_cast<size_t>(to - from) < sizeof chunk ? static_cast<size_t>(to - from) : sizeof chunk;
        ssize_t got = pread(term.captured_stderr, chunk, wanted, from);
        if (got <= 0)
            return;
        shown.take_error_text(chunk, static_cast<size_t>(got));
        from += got;
    }
}

// The terminal, ours once curses is done with it, never blocks a write: a
// terminal that reads nothing cannot keep the close signals from ending
// the game. A descriptor shared with the shell is left as the shell has it.
void write_to_terminal_without_blocking()
{
    if (own_tty_description) {
        int flags = fcntl(term.tty_fd, F_GETFL);
        if (flags >= 0)
            fcntl(term.tty_fd, F_SETFL, flags | O_NONBLOCK);
    }
    term.tty_stream = out_stream(term.tty_fd);
}

// Puts standard error back and shows, in the order it was written, what
// standard output and standard error said while the screen was ours. A
// close signal cuts it short.
void replay_session()
{
    off_t stderr_end = 0;
    if (term.captured_stderr >= 0) {
        stderr_end = lseek(term.captured_stderr, 0, SEEK_CUR);
        dup2(term.saved_stderr, STDERR_FILENO);
    }
    // Standard error is this terminal when it was captured.
    Out_Stream error_stream = term.captured_stderr >= 0 ? term.tty_stream : out_stream(STDERR_FILENO);
    Close_Watch watch = close_watch();
    Text_Writer shown(term.tty_stream, error_stream, &watch);
    if (term.keep_output && term.kept_output.lost > 0) {
        // Before the text, which ends with the closing prompt.
        char notice[160];
        int length =
            snprintf(notice, sizeof notice,
                     "karvosk: %llu bytes of the game's text could not be kept and are missing below\n",
                     static_cast<unsigned long long>(term.kept_output.lost));
        if (length > 0)
            shown.take_error_text(notice, static_cast<size_t>(length));
    }
    uint64_t shown_to = 0;
    off_t stderr_shown = 0;
    for (const Stderr_Mark& mark : term.stderr_marks) {
        kept_output_replay(term.kept_output, shown_to, mark.kept_at, shown);
        shown_to = mark.kept_at;
        replay_stderr(shown, stderr_shown, static_cast<off_t>(mark.stderr_end));
        stderr_shown = static_cast<off_t>(mark.stderr_end);
    }
    if (term.keep_output) {
        kept_output_replay(term.kept_output, shown_to, kept_output_end(term.kept_output), shown);
        // Shown, or given up on: from here on standard output is written as
        // it comes, to the terminal that no longer blocks.
        term.stdout_sent = kept_output_end(term.kept_output);
        kept_output_release(term.kept_output, term.stdout_sent);
        term.stdout_stream = term.tty_stream;
    }
    if (term.captured_stderr >= 0)
        replay_stderr(shown, stderr_shown, stderr_end);
    if (shown.stopped())
        term.replay_cut = true;
}

void give_back_at_exit()
{
    give_back_terminal();
    finish_stdout();
}

// A signal that ends the process: curses cannot be called from here, so
// the terminal's modes and screen are put back by hand, with the text of
// the session after them, before the signal does what it would have done.
struct sigaction fatal_previous[NSIG];

void on_fatal_signal(int signal_number, siginfo_t* info, void*)
{
    if (!restoring && term.active) {
        restoring = 1;
        write_to_terminal_without_blocking();
        Close_Watch watch = close_watch();
        if (reset_length > 0)
            stream_write_all(term.tty_stream, reset_sequence, reset_length, watch);
        if (have_shell_modes)
            tcsetattr(term.tty_fd, TCSANOW, &shell_modes);
        // What was typed for the window is the window's: the shell that
        // reads the terminal next must not run it.
        tcflush(term.tty_fd, TCIFLUSH);
        replay_session();
    }
    // Standard output elsewhere gets what it takes now.
    stdout_drain(false);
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
    struct sigaction close_action {};
    close_action.sa_handler = on_close_signal;
    sigemptyset(&close_action.sa_mask);
    // No SA_RESTART: the closing prompt's wait must end on a signal.
    close_action.sa_flags = 0;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        sigaction(signal_number, nullptr, &previous);
        // A hangup or interrupt the player's shell told us to ignore stays
        // ignored.
        if (previous.sa_handler == SIG_IGN && signal_number != SIGTERM)
            continue;
        handle(signal_number, close_action, previous);
    }

    // The size is taken from the terminal at the next turn.
    struct sigaction resize_action {};
    resize_action.sa_handler = on_resize;
    sigemptyset(&resize_action.sa_mask);
    resize_action.sa_flags = SA_RESTART;
    struct sigaction resize_previous {};
    sigaction(SIGWINCH, nullptr, &resize_previous);
    handle(SIGWINCH, resize_action, resize_previous);

    static char alternate_stack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    sigaltstack(&stack, nullptr);

    struct sigaction fatal_action {};
    fatal_action.sa_sigaction = on_fatal_signal;
    sigemptyset(&fatal_action.sa_mask);
    fatal_action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS, SIGXCPU,
                              SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF}) {
        struct sigaction previous {};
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

// Gives up on the window before it was shown.
const Platform* no_window(const char* locale)
{
    if (screen) {
        endwin();
        delscreen(screen);
        screen = nullptr;
    }
    if (tty) {
        fclose(tty);
        tty = nullptr;
        term.tty_fd = -1;
    }
    remove_signal_handlers();
    setlocale(LC_CTYPE, locale);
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

Close_Watch close_watch()
{
    return {&close_signals, close_signals};
}

void mark_stderr()
{
    if (term.captured_stderr < 0 || !term.keep_output)
        return;
    off_t end = lseek(term.captured_stderr, 0, SEEK_CUR);
    if (end <= term.stderr_marked)
        return;
    try {
        term.stderr_marks.push_back({kept_output_end(term.kept_output), end});
    } catch (const std::bad_alloc&) {
        // No room for one more place: the new reports are shown with the
        // ones before them, early rather than never.
        if (!term.stderr_marks.empty())
            term.stderr_marks.back().stderr_end = end;
    }
    term.stderr_marked = end;
}

void give_back_terminal()
{
    if (term.given_back || !term.active || restoring)
        return;
    term.given_back = true;
    restoring = 1;
    if (term.mouse)
        mousemask(0, nullptr);
    endwin();
    term.active = false;
    write_to_terminal_without_blocking();
    Close_Watch watch = close_watch();
    if (title_set)
        stream_write_all(term.tty_stream, pop_title, sizeof pop_title - 1, watch);
    // The window stays on a terminal that has no second screen; the text
    // after it starts on a line of its own below the window.
    if (!alternate_screen)
        stream_write_all(term.tty_stream, "\r\n", 2, watch);
    replay_session();
    if (term.captured_stderr >= 0) {
        close(term.saved_stderr);
        term.saved_stderr = -1;
    }
}

void suspend_window()
{
    if (title_set)
        posix_write_all(term.tty_fd, pop_title, sizeof pop_title - 1);
    // As the terminal's own suspend key would: the whole job stops, and
    // curses hands the terminal back until it is continued.
    kill(0, SIGTSTP);
    if (title_set)
        posix_write_all(term.tty_fd, push_title, sizeof push_title - 1);
    term.repaint = true;
    term.dirty = true;
}

void follow_resize()
{
    resized = 0;
    winsize size{};
    if (ioctl(term.tty_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resize_term(size.ws_row, size.ws_col);
    term.repaint = true;
    term.dirty = true;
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
    term.keys.utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    // A slow link may part a key's bytes by more than the usual delay;
    // ESCDELAY, which every curses program honours, says how long to wait.
    term.keys.delay_ms = escape_delay_ms(getenv("ESCDELAY"));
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
        return no_window(locale);
    tty = fdopen(fd, "w");
    if (tty == nullptr) {
        close(fd);
        return no_window(locale);
    }
    term.tty_fd = fd;
    have_shell_modes = tcgetattr(fd, &shell_modes) == 0;

    // Before curses starts, so that it keeps its hands off these signals.
    install_signal_handlers();

    screen = newterm(nullptr, tty, stdin);
    if (screen == nullptr) {
        int failure = errno;
        no_window(locale);
        errno = failure;
        return nullptr;
    }
    // A terminal that cannot place its cursor cannot show a window.
    if (!has_capability("cup"))
        return no_window(locale);
    term.active = true;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    // The keys are read and decided here, not by curses, and nothing it
    // draws waits for them.
    keypad(stdscr, TRUE);
    typeahead(-1);
    if (mousemask(BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr) != 0) {
        term.mouse = true;
        mouseinterval(0);
    }

    alternate_screen = has_capability("smcup");
    add_reset("sgr0");
    add_reset("cnorm");
    add_reset("rmkx");
    add_reset("rmcup");
    if (term.mouse) {
        static const char mouse_off[] = "\033[?1006l\033[?1000l";
        add_reset_text(mouse_off, sizeof mouse_off - 1);
    }
    if (xterm_family()) {
        posix_write_all(fd, push_title, sizeof push_title - 1);
        title_set = true;
        add_reset_text(pop_title, sizeof pop_title - 1);
    }

    the_box.wrap_width = std::max(screen_layout().output_width, 1);
    term.keep_output = same_terminal(STDOUT_FILENO, terminal);
    if (!term.keep_output) {
        term.stdout_stream = out_stream(STDOUT_FILENO);
        term.stdout_lost = term.stdout_stream.failure != 0;
    }
    // Should no file be made, the first text that cannot be kept says so.
    if (!term.stdout_lost)
        kept_output_open(term.kept_output);
    if (same_terminal(STDERR_FILENO, terminal))
        capture_stderr();
    atexit(give_back_at_exit);
    return &terminal_layer;
}

} // namespace terminal_window
