// The terminal window: the game's window drawn with ncurses on the terminal
// that standard input is.
//
// The screen holds what the Windows window holds: a title line, the
// read-only output box with its scrollbar and, below it, the one-line input
// box. The keyboard focus moves between the two boxes as it does there; Tab
// and a mouse click stand in for clicking into a box, and the scroll keys in
// the output box stand in for its scrollbar and mouse wheel.
//
// Everything that touches curses or the terminal's modes lives in this file,
// and the terminal is handed back in its own modes on every way out.

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "box_store.h"
#include "linux_layers.h"
#include "platform.h"
#include "posix_services.h"

// Last, and without its function-like macros: they would rewrite calls
// such as std::string::clear() and erase().
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace {

// How long the loop may wait for a key before it takes an idle turn. Short
// enough that the spawner's clock runs smoothly, long enough that an idle
// game costs next to nothing.
constexpr int IDLE_WAIT_MS = 4;
// Escape ends the game; the terminal needs a moment to tell a lone Escape
// from the start of an arrow key's sequence.
constexpr int ESCAPE_WAIT_MS = 25;
constexpr int TAB_STOP = 8;
constexpr size_t HISTORY_LIMIT = 1000;
constexpr int WHEEL_ROWS = 3;

// The screen: a title line, the output box with its frame, the input box
// with its frame.
constexpr int MIN_SCREEN_ROWS = 7;
constexpr int MIN_SCREEN_COLUMNS = 10;

constexpr wchar_t TAB_GLYPH = L'\t';

// ---------------------------------------------------------------------------
// Text as the terminal shows it.

struct Glyph {
    wchar_t shown;  // what the cell shows; TAB_GLYPH for a tab
    uint8_t length; // bytes of text it takes
    int8_t width;   // columns it takes; 0 for what takes no cell
};

Glyph decode_glyph(std::string_view text, size_t at)
{
    unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
        if (byte == '\t')
            return {TAB_GLYPH, 1, 1};
        if (byte == '\r')
            return {0, 1, 0}; // the first half of a line break
        if (byte < 0x20 || byte == 0x7f)
            return {L'?', 1, 1};
        return {static_cast<wchar_t>(byte), 1, 1};
    }
    mbstate_t state{};
    wchar_t wide = 0;
    size_t taken = mbrtowc(&wide, text.data() + at, text.size() - at, &state);
    if (taken != static_cast<size_t>(-1) && taken != static_cast<size_t>(-2) && taken != 0) {
        int width = wcwidth(wide);
        if (width > 0)
            return {wide, static_cast<uint8_t>(taken), static_cast<int8_t>(width)};
        if (width == 0)
            return {0, static_cast<uint8_t>(taken), 0};
        return {L'?', static_cast<uint8_t>(taken), 1};
    }
    // Not in the terminal's encoding. The game's own texts come from the
    // Windows code page, whose upper half is Latin-1 but for a few signs.
    wchar_t latin = byte >= 0xa0 ? static_cast<wchar_t>(byte) : L'?';
    if (wcwidth(latin) != 1)
        latin = L'?';
    return {latin, 1, 1};
}

int glyph_columns(const Glyph& glyph, int column)
{
    return glyph.shown == TAB_GLYPH ? TAB_STOP - column % TAB_STOP : glyph.width;
}

// One row of a box as the screen shows it: text[start, end) in the box's
// own counting, which goes on across the lines dropped from the front.
struct Row {
    uint64_t start;
    uint64_t end;
};

// Breaks one line of text (no line feed in it) into rows of at most width
// columns, as the EDIT control wraps: after the last blank that fits, or
// inside a word that is wider than the row. Blanks never start a new row;
// they hang at the end of the one they follow. Every line gives at least
// one row.
void wrap_line(std::string_view text, uint64_t base, size_t from, size_t to, int width, std::deque<Row>& rows)
{
    size_t row_start = from;
    size_t after_blank = std::string_view::npos; // where a soft break would begin the next row
    int column = 0;
    size_t at = from;
    while (at < to) {
        Glyph glyph = decode_glyph(text.substr(0, to), at);
        int columns = glyph_columns(glyph, column);
        if (columns == 0) {
            at += glyph.length;
            continue;
        }
        if (glyph.shown == L' ' || glyph.shown == TAB_GLYPH) {
            column += columns;
            at += glyph.length;
            after_blank = at;
            continue;
        }
        if (column > 0 && column + columns > width) {
            if (after_blank != std::string_view::npos && after_blank > row_start) {
                rows.push_back({base + row_start, base + after_blank});
                row_start = after_blank;
                // What follows the blank holds no tab, so it measures alike
                // at the start of the new row.
                column = 0;
                for (size_t i = row_start; i < at;) {
                    Glyph carried = decode_glyph(text.substr(0, to), i);
                    column += carried.width;
                    i += carried.length;
                }
            } else {
                rows.push_back({base + row_start, base + at});
                row_start = at;
                column = 0;
            }
            after_blank = std::string_view::npos;
            continue;
        }
        column += columns;
        at += glyph.length;
    }
    rows.push_back({base + row_start, base + to});
}

// The cells of text[from, to) from the start of a row, at most width
// columns of them; blanks hanging past the edge are left off.
std::wstring row_cells(std::string_view text, size_t from, size_t to, int width)
{
    std::wstring cells;
    int column = 0;
    for (size_t at = from; at < to;) {
        Glyph glyph = decode_glyph(text.substr(0, to), at);
        at += glyph.length;
        int columns = glyph_columns(glyph, column);
        if (columns == 0)
            continue;
        if (column + columns > width)
            break;
        if (glyph.shown == TAB_GLYPH)
            cells.append(static_cast<size_t>(columns), L' ');
        else
            cells.push_back(glyph.shown);
        column += columns;
    }
    return cells;
}

// ---------------------------------------------------------------------------
// The output box: its text, its rows at the screen's width, where it is
// scrolled to.

struct Terminal_Box {
    Box_Store store;
    uint64_t dropped = 0; // characters dropped from the front so far
    std::deque<Row> rows; // every row of the text at wrap_width
    int wrap_width = 0;
    uint64_t open_start = 0; // where the last line, not ended yet, begins
    size_t open_row = 0;     // its first row
    size_t top = 0;          // the first row shown
    bool at_end = true;      // the view follows the end of the text
};

Terminal_Box the_box;

size_t box_view_height();

size_t last_top(const Terminal_Box& box)
{
    size_t height = box_view_height();
    return box.rows.size() > height ? box.rows.size() - height : 0;
}

// Re-wraps the last line, which the new text may have changed, and every
// whole line after it.
void rewrap_open_line(Terminal_Box& box)
{
    box.rows.erase(box.rows.begin() + static_cast<std::ptrdiff_t>(box.open_row), box.rows.end());
    std::string_view text = box_store_text(box.store);
    size_t at = static_cast<size_t>(box.open_start - box.dropped);
    for (;;) {
        size_t line_feed = text.find('\n', at);
        if (line_feed == std::string_view::npos)
            break;
        wrap_line(text, box.dropped, at, line_feed, box.wrap_width, box.rows);
        at = line_feed + 1;
    }
    box.open_start = box.dropped + at;
    box.open_row = box.rows.size();
    // An empty last line is where the next text will go; it takes no row
    // until it has some.
    if (at < text.size())
        wrap_line(text, box.dropped, at, text.size(), box.wrap_width, box.rows);
}

void rewrap_all(Terminal_Box& box, int width)
{
    uint64_t anchor = !box.at_end && box.top < box.rows.size() ? box.rows[box.top].start : 0;
    box.wrap_width = width;
    box.rows.clear();
    box.open_start = box.dropped;
    box.open_row = 0;
    rewrap_open_line(box);
    if (box.at_end) {
        box.top = last_top(box);
        return;
    }
    // Keep the first text shown in view, wherever its row now falls.
    size_t row = 0;
    while (row + 1 < box.rows.size() && box.rows[row + 1].start <= anchor)
        ++row;
    box.top = row;
}

void box_add_text(Terminal_Box& box, const char* text, size_t length)
{
    size_t dropped = box_store_append(box.store, text, length);
    if (dropped > 0) {
        box.dropped += dropped;
        while (!box.rows.empty() && box.rows.front().start < box.dropped) {
            box.rows.pop_front();
            if (box.open_row > 0)
                --box.open_row;
            if (box.top > 0)
                --box.top;
        }
        if (box.open_start < box.dropped) {
            // The cut went through the last line: wrap what is left anew.
            box.rows.clear();
            box.open_start = box.dropped;
            box.open_row = 0;
        }
    }
    rewrap_open_line(box);
}

void box_scroll_by(Terminal_Box& box, long rows)
{
    long top = static_cast<long>(box.top) + rows;
    long last = static_cast<long>(last_top(box));
    if (top > last)
        top = last;
    if (top < 0)
        top = 0;
    box.top = static_cast<size_t>(top);
    box.at_end = box.top == last_top(box);
}

// ---------------------------------------------------------------------------
// The input box: one line of characters, the cursor in it, and the lines
// entered before.

struct Input_Line {
    std::wstring text;
    size_t cursor = 0;
    std::vector<std::wstring> history;
    size_t recalled = 0; // which history entry is shown; history.size() for a new line
    std::wstring draft;  // the new line, kept while an older one is shown
};

Input_Line the_input;

int text_columns(const std::wstring& text, size_t from, size_t to)
{
    int columns = 0;
    for (size_t i = from; i < to; ++i)
        columns += wcwidth(text[i]);
    return columns;
}

// ---------------------------------------------------------------------------
// The screen.

enum Focus {
    FOCUS_INPUT,
    FOCUS_OUTPUT
};

struct Layout {
    bool fits;
    int output_top;    // the output box's upper frame
    int output_height; // its rows of text
    int output_width;  // its columns of text
    int input_row;     // the input box's line of text
    int input_width;   // its columns
};

Layout screen_layout()
{
    Layout layout{};
    layout.fits = LINES >= MIN_SCREEN_ROWS && COLS >= MIN_SCREEN_COLUMNS;
    layout.output_top = 1;
    layout.output_height = LINES - 6;
    layout.output_width = COLS - 2;
    layout.input_row = LINES - 2;
    layout.input_width = COLS - 2;
    return layout;
}

// The input box keeps the last column for the cursor.
int input_capacity()
{
    return COLS - 3;
}

struct Terminal {
    bool active = false; // curses owns the screen
    FILE* tty = nullptr; // where curses draws
    int tty_fd = -1;
    SCREEN* screen = nullptr;
    termios shell_modes{};
    bool have_shell_modes = false;
    char reset_sequence[512] = {};
    size_t reset_length = 0;

    Focus focus = FOCUS_INPUT;
    bool dirty = true;
    bool mouse = false;
    bool last_read_found_key = false;

    // The key taken by next_event, waiting for pass_on_event, and the box
    // that had the focus when it was pressed.
    bool key_pending = false;
    int key_kind = ERR;
    wint_t key = 0;
    Focus key_target = FOCUS_INPUT;

    bool stop_reported = false;
    bool hung_up = false;

    // Standard output: written as it comes when it is some other file,
    // kept for the end when it is this terminal.
    bool keep_transcript = false;
    std::string transcript;
    // Standard error, while curses owns the terminal, goes to a file of
    // its own and is shown once the terminal is given back.
    int saved_stderr = -1;
    int captured_stderr = -1;
    struct Stderr_Mark {
        size_t transcript_at;
        off_t stderr_end;
    };
    std::vector<Stderr_Mark> stderr_marks;
    off_t stderr_marked = 0;
    bool given_back = false;
    // The closing prompt is the last thing written before its character
    // is read.
    std::string last_write;
};

Terminal term;

volatile sig_atomic_t stop_signal = 0;   // the last signal that closes the window
volatile sig_atomic_t close_signals = 0; // how many have come
volatile sig_atomic_t restoring = 0;

size_t box_view_height()
{
    Layout layout = screen_layout();
    return layout.fits ? static_cast<size_t>(layout.output_height) : 1;
}

void draw_frame(int top, int left, int height, int width, attr_t attributes)
{
    int bottom = top + height - 1;
    int right = left + width - 1;
    mvwaddch(stdscr, top, left, ACS_ULCORNER | attributes);
    mvwhline(stdscr, top, left + 1, ACS_HLINE | attributes, width - 2);
    mvwaddch(stdscr, top, right, ACS_URCORNER | attributes);
    mvwvline(stdscr, top + 1, left, ACS_VLINE | attributes, height - 2);
    mvwvline(stdscr, top + 1, right, ACS_VLINE | attributes, height - 2);
    mvwaddch(stdscr, bottom, left, ACS_LLCORNER | attributes);
    mvwhline(stdscr, bottom, left + 1, ACS_HLINE | attributes, width - 2);
    mvwaddch(stdscr, bottom, right, ACS_LRCORNER | attributes);
}

void draw_label(int row, int column, const char* text, int room, attr_t attributes)
{
    if (room <= 0)
        return;
    wattr_on(stdscr, attributes, nullptr);
    mvwaddnstr(stdscr, row, column, text, room);
    wattr_off(stdscr, attributes, nullptr);
}

void draw_screen()
{
    if (!term.active)
        return;
    werase(stdscr);
    Layout layout = screen_layout();
    if (!layout.fits) {
        mvwaddnstr(stdscr, 0, 0, "Karvosk", COLS);
        if (LINES > 1)
            mvwaddnstr(stdscr, 1, 0, "(the terminal is too small)", COLS);
        curs_set(0);
        wnoutrefresh(stdscr);
        doupdate();
        term.dirty = false;
        return;
    }
    if (the_box.wrap_width != layout.output_width)
        rewrap_all(the_box, layout.output_width);
    if (the_box.at_end || the_box.top > last_top(the_box))
        the_box.top = last_top(the_box);
    the_box.at_end = the_box.top == last_top(the_box);

    // Title line.
    wattr_on(stdscr, A_REVERSE, nullptr);
    mvwhline(stdscr, 0, 0, ' ', COLS);
    mvwaddstr(stdscr, 0, 1, "Karvosk");
    static const char hint[] = "Tab: scroll  Esc: quit ";
    int hint_length = static_cast<int>(sizeof hint - 1);
    if (COLS >= 1 + 7 + 2 + hint_length)
        mvwaddstr(stdscr, 0, COLS - hint_length, hint);
    wattr_off(stdscr, A_REVERSE, nullptr);

    // Output box.
    attr_t output_frame = term.focus == FOCUS_OUTPUT ? A_BOLD : A_NORMAL;
    int output_frame_height = layout.output_height + 2;
    draw_frame(layout.output_top, 0, output_frame_height, COLS, output_frame);
    std::string_view text = box_store_text(the_box.store);
    for (int i = 0; i < layout.output_height; ++i) {
        size_t row = the_box.top + static_cast<size_t>(i);
        if (row >= the_box.rows.size())
            break;
        const Row& shown = the_box.rows[row];
        std::wstring cells = row_cells(text, static_cast<size_t>(shown.start - the_box.dropped),
                                       static_cast<size_t>(shown.end - the_box.dropped), layout.output_width);
        mvwaddnwstr(stdscr, layout.output_top + 1 + i, 1, cells.c_str(), static_cast<int>(cells.size()));
    }
    size_t total = the_box.rows.size();
    size_t height = static_cast<size_t>(layout.output_height);
    if (total > height) {
        // The scrollbar runs down the right edge of the frame.
        size_t thumb = height * height / total;
        if (thumb < 1)
            thumb = 1;
        size_t thumb_at = the_box.top * (height - thumb) / (total - height);
        for (size_t i = 0; i < height; ++i) {
            chtype cell = i >= thumb_at && i < thumb_at + thumb ? ACS_BLOCK : ACS_CKBOARD;
            mvwaddch(stdscr, layout.output_top + 1 + static_cast<int>(i), COLS - 1, cell | output_frame);
        }
        char mark[64];
        snprintf(mark, sizeof mark, " %zu-%zu/%zu ", the_box.top + 1, the_box.top + height, total);
        int mark_length = static_cast<int>(strlen(mark));
        draw_label(layout.output_top + output_frame_height - 1, COLS - 2 - mark_length, mark, mark_length,
                   output_frame);
    }
    if (term.focus == FOCUS_OUTPUT) {
        // Leave the position mark its place at the right.
        static const char* const hints[] = {
            " Arrows, PgUp, PgDn, Home, End scroll; any other key: back to typing ",
            " Arrows, PgUp, PgDn scroll; a key: back ",
            " scrolling ",
        };
        for (const char* scrolling : hints) {
            int length = static_cast<int>(strlen(scrolling));
            if (length <= COLS - 20) {
                draw_label(layout.output_top + output_frame_height - 1, 2, scrolling, length, output_frame);
                break;
            }
        }
    }

    // Input box. After the terminal has narrowed, a line may be wider than
    // the box; it is then shown around the cursor.
    attr_t input_frame = term.focus == FOCUS_INPUT ? A_BOLD : A_NORMAL;
    draw_frame(layout.input_row - 1, 0, 3, COLS, input_frame);
    int room = layout.input_width - 1;
    size_t first = 0;
    while (first < the_input.cursor && text_columns(the_input.text, first, the_input.cursor) > room)
        ++first;
    std::wstring shown;
    int columns = 0;
    for (size_t i = first; i < the_input.text.size(); ++i) {
        int width = wcwidth(the_input.text[i]);
        if (columns + width > layout.input_width)
            break;
        shown.push_back(the_input.text[i]);
        columns += width;
    }
    mvwaddnwstr(stdscr, layout.input_row, 1, shown.c_str(), static_cast<int>(shown.size()));

    if (term.focus == FOCUS_INPUT) {
        wmove(stdscr, layout.input_row, 1 + text_columns(the_input.text, first, the_input.cursor));
        curs_set(1);
    } else {
        curs_set(0);
    }
    wnoutrefresh(stdscr);
    doupdate();
    term.dirty = false;
}

// ---------------------------------------------------------------------------
// Keys.

enum Read_Result {
    READ_NOTHING,
    READ_KEY,
    READ_HANGUP
};

// Waits up to wait_ms (or for ever, when negative) for a key from the
// terminal. A signal ends the wait early.
Read_Result read_key(int wait_ms, int* kind, wint_t* key)
{
    if (term.last_read_found_key) {
        // Keys come in bursts, and curses may hold the rest of one already.
        *kind = wget_wch(stdscr, key);
        if (*kind != ERR)
            return READ_KEY;
    }
    pollfd terminal{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&terminal, 1, wait_ms);
    if (ready > 0 && (terminal.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(terminal.revents & POLLIN))
        return READ_HANGUP;
    *kind = wget_wch(stdscr, key);
    term.last_read_found_key = *kind != ERR;
    if (*kind != ERR)
        return READ_KEY;
    if (ready > 0 && (terminal.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return READ_HANGUP;
    return READ_NOTHING;
}

bool is_enter(int kind, wint_t key)
{
    return (kind == OK && (key == L'\r' || key == L'\n')) || (kind == KEY_CODE_YES && key == KEY_ENTER);
}

constexpr wint_t CONTROL_A = 1;
constexpr wint_t CONTROL_C = 3;
constexpr wint_t CONTROL_E = 5;
constexpr wint_t CONTROL_H = 8;
constexpr wint_t CONTROL_K = 11;
constexpr wint_t CONTROL_U = 21;
constexpr wint_t ESCAPE = 27;
constexpr wint_t DELETE = 127;

void show_input_line(const std::wstring& text)
{
    the_input.text = text;
    the_input.cursor = text.size();
}

void recall_history(int step)
{
    Input_Line& input = the_input;
    if (step < 0 && input.recalled > 0) {
        if (input.recalled == input.history.size())
            input.draft = input.text;
        --input.recalled;
        show_input_line(input.history[input.recalled]);
    } else if (step > 0 && input.recalled < input.history.size()) {
        ++input.recalled;
        show_input_line(input.recalled == input.history.size() ? input.draft : input.history[input.recalled]);
    }
}

void remember_line()
{
    Input_Line& input = the_input;
    if (!input.text.empty() && (input.history.empty() || input.history.back() != input.text)) {
        input.history.push_back(input.text);
        if (input.history.size() > HISTORY_LIMIT)
            input.history.erase(input.history.begin());
    }
    input.recalled = input.history.size();
    input.draft.clear();
}

// A key that reached the input box.
void edit_input(int kind, wint_t key)
{
    Input_Line& input = the_input;
    if (kind == OK) {
        if (key == L'\t') {
            term.focus = FOCUS_OUTPUT;
        } else if (key == DELETE || key == CONTROL_H) {
            if (input.cursor > 0)
                input.text.erase(--input.cursor, 1);
        } else if (key == CONTROL_A) {
            input.cursor = 0;
        } else if (key == CONTROL_E) {
            input.cursor = input.text.size();
        } else if (key == CONTROL_U) {
            input.text.erase(0, input.cursor);
            input.cursor = 0;
        } else if (key == CONTROL_K) {
            input.text.erase(input.cursor);
        } else if (key >= 0x20) {
            // The box takes only as many characters as it shows.
            wchar_t typed = static_cast<wchar_t>(key);
            int width = wcwidth(typed);
            if (width > 0 && text_columns(input.text, 0, input.text.size()) + width <= input_capacity())
                input.text.insert(input.cursor++, 1, typed);
        }
        return;
    }
    switch (key) {
    case KEY_BACKSPACE:
        if (input.cursor > 0)
            input.text.erase(--input.cursor, 1);
        break;
    case KEY_DC:
        if (input.cursor < input.text.size())
            input.text.erase(input.cursor, 1);
        break;
    case KEY_LEFT:
        if (input.cursor > 0)
            --input.cursor;
        break;
    case KEY_RIGHT:
        if (input.cursor < input.text.size())
            ++input.cursor;
        break;
    case KEY_HOME:
        input.cursor = 0;
        break;
    case KEY_END:
        input.cursor = input.text.size();
        break;
    case KEY_UP:
        recall_history(-1);
        break;
    case KEY_DOWN:
        recall_history(1);
        break;
    case KEY_PPAGE:
        box_scroll_by(the_box, -static_cast<long>(box_view_height() > 1 ? box_view_height() - 1 : 1));
        break;
    case KEY_NPAGE:
        box_scroll_by(the_box, static_cast<long>(box_view_height() > 1 ? box_view_height() - 1 : 1));
        break;
    case KEY_BTAB:
        term.focus = FOCUS_OUTPUT;
        break;
    default:
        break;
    }
}

// The scroll keys of the output box, which it handles as the scrollbar
// would: they keep the focus where it is.
bool scroll_output(int kind, wint_t key)
{
    if (kind != KEY_CODE_YES)
        return false;
    long page = static_cast<long>(box_view_height() > 1 ? box_view_height() - 1 : 1);
    switch (key) {
    case KEY_UP:
        box_scroll_by(the_box, -1);
        return true;
    case KEY_DOWN:
        box_scroll_by(the_box, 1);
        return true;
    case KEY_PPAGE:
        box_scroll_by(the_box, -page);
        return true;
    case KEY_NPAGE:
        box_scroll_by(the_box, page);
        return true;
    case KEY_HOME:
        box_scroll_by(the_box, -static_cast<long>(the_box.rows.size()));
        return true;
    case KEY_END:
        box_scroll_by(the_box, static_cast<long>(the_box.rows.size()));
        return true;
    default:
        return false;
    }
}

void handle_mouse()
{
    MEVENT event;
    if (getmouse(&event) != OK)
        return;
    Layout layout = screen_layout();
    if (event.bstate & BUTTON4_PRESSED) {
        box_scroll_by(the_box, -WHEEL_ROWS);
    } else if (event.bstate & BUTTON5_PRESSED) {
        box_scroll_by(the_box, WHEEL_ROWS);
    } else if (event.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED)) {
        if (event.y >= layout.output_top && event.y <= layout.output_top + layout.output_height + 1)
            term.focus = FOCUS_OUTPUT;
        else if (event.y >= layout.input_row - 1 && event.y <= layout.input_row + 1)
            term.focus = FOCUS_INPUT;
    }
}

// Keys that belong to the window itself, not to the game: a resize, the
// mouse, the output box's scroll keys. True when the key was one of them.
bool handle_window_key(int kind, wint_t key)
{
    if (kind == KEY_CODE_YES && key == KEY_RESIZE)
        return true;
    if (kind == KEY_CODE_YES && key == KEY_MOUSE) {
        handle_mouse();
        return true;
    }
    return term.focus == FOCUS_OUTPUT && scroll_output(kind, key);
}

// ---------------------------------------------------------------------------
// Giving the terminal back.

void write_all(int fd, const char* data, size_t length)
{
    while (length > 0) {
        ssize_t written = write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
}

void replay_stderr(int fd, off_t from, off_t to)
{
    char chunk[4096];
    while (from < to) {
        size_t wanted =
            static_cast<size_t>(to - from) < sizeof chunk ? static_cast<size_t>(to - from) : sizeof chunk;
        ssize_t got = pread(term.captured_stderr, chunk, wanted, from);
        if (got <= 0)
            return;
        write_all(fd, chunk, static_cast<size_t>(got));
        from += got;
    }
}

// Puts standard error back and shows, in the order it was written, what
// standard output and standard error said while the screen was ours.
void replay_session()
{
    off_t stderr_end = 0;
    if (term.captured_stderr >= 0) {
        stderr_end = lseek(term.captured_stderr, 0, SEEK_CUR);
        dup2(term.saved_stderr, STDERR_FILENO);
    }
    size_t shown = 0;
    off_t stderr_shown = 0;
    for (const Terminal::Stderr_Mark& mark : term.stderr_marks) {
        write_all(STDOUT_FILENO, term.transcript.data() + shown, mark.transcript_at - shown);
        shown = mark.transcript_at;
        replay_stderr(STDERR_FILENO, stderr_shown, mark.stderr_end);
        stderr_shown = mark.stderr_end;
    }
    if (term.keep_transcript)
        write_all(STDOUT_FILENO, term.transcript.data() + shown, term.transcript.size() - shown);
    if (term.captured_stderr >= 0)
        replay_stderr(STDERR_FILENO, stderr_shown, stderr_end);
}

// Ends curses and shows the session's text. Runs once, whichever way out
// comes first.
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
    replay_session();
    if (term.captured_stderr >= 0) {
        close(term.saved_stderr);
        term.saved_stderr = -1;
    }
}

void give_back_at_exit()
{
    give_back_terminal();
}

// A signal that ends the process: curses cannot be called from here, so
// the terminal's modes and screen are put back by hand, with the text of
// the session after them, before the signal does what it would have done.
struct sigaction fatal_previous[NSIG];

void on_fatal_signal(int signal_number, siginfo_t* info, void*)
{
    if (!restoring && term.active) {
        restoring = 1;
        if (term.reset_length > 0)
            write_all(term.tty_fd, term.reset_sequence, term.reset_length);
        if (term.have_shell_modes)
            tcsetattr(term.tty_fd, TCSANOW, &term.shell_modes);
        replay_session();
    }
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
        sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    }
}

// Closing the window: the game stops at its next turn.
void on_close_signal(int signal_number)
{
    stop_signal = signal_number;
    close_signals = close_signals + 1;
}

struct sigaction close_previous[NSIG];
std::vector<int> handled_signals;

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
        close_previous[signal_number] = previous;
        handled_signals.push_back(signal_number);
        sigaction(signal_number, &close_action, nullptr);
    }

    // A reader that goes away from a pipe on standard output must not end
    // the game with the terminal still raw; the write just fails.
    signal(SIGPIPE, SIG_IGN);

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
        close_previous[signal_number] = previous;
        handled_signals.push_back(signal_number);
        sigaction(signal_number, &fatal_action, nullptr);
    }
}

// When there is no window after all, the game goes on in line mode with
// the signals as it found them.
void remove_signal_handlers()
{
    for (int signal_number : handled_signals)
        sigaction(signal_number, &close_previous[signal_number], nullptr);
    handled_signals.clear();
}

// Gives up on the window before it was shown.
const Platform* no_window(const char* locale)
{
    if (term.screen) {
        endwin();
        delscreen(term.screen);
        term.screen = nullptr;
    }
    if (term.tty) {
        fclose(term.tty);
        term.tty = nullptr;
        term.tty_fd = -1;
    }
    remove_signal_handlers();
    setlocale(LC_CTYPE, locale);
    return nullptr;
}

void add_reset(const char* capability)
{
    char* sequence = tigetstr(capability);
    if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1))
        return;
    size_t length = strlen(sequence);
    if (term.reset_length + length >= sizeof term.reset_sequence)
        return;
    memcpy(term.reset_sequence + term.reset_length, sequence, length);
    term.reset_length += length;
}

bool same_terminal(int fd, const struct stat& terminal)
{
    struct stat other;
    return fstat(fd, &other) == 0 && S_ISCHR(other.st_mode) && other.st_rdev == terminal.st_rdev;
}

void capture_stderr()
{
    int capture = memfd_create("karvosk-stderr", MFD_CLOEXEC);
    if (capture < 0) {
        FILE* file = tmpfile();
        if (file == nullptr)
            return;
        capture = fcntl(fileno(file), F_DUPFD_CLOEXEC, 3);
        fclose(file);
        if (capture < 0)
            return;
    }
    int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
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

// Notes how far standard error has got, so the replay puts its reports
// between the right pieces of standard output.
void mark_stderr()
{
    if (term.captured_stderr < 0 || !term.keep_transcript)
        return;
    off_t end = lseek(term.captured_stderr, 0, SEEK_CUR);
    if (end > term.stderr_marked) {
        term.stderr_marks.push_back({term.transcript.size(), end});
        term.stderr_marked = end;
    }
}

// ---------------------------------------------------------------------------
// The message box.

void draw_message_box(const char* text)
{
    draw_screen();
    if (!term.active)
        return;
    static const char caption[] = " Error ";
    static const char button[] = "[ OK ]";
    int most = COLS - 6;
    if (most < 1)
        most = 1;

    // The report's own lines, wrapped where the terminal is narrower.
    std::string plain;
    for (const char* c = text; *c; ++c)
        if (*c != '\r')
            plain.push_back(*c);
    std::deque<Row> rows;
    size_t at = 0;
    for (;;) {
        size_t line_feed = plain.find('\n', at);
        size_t end = line_feed == std::string::npos ? plain.size() : line_feed;
        wrap_line(plain, 0, at, end, most, rows);
        if (line_feed == std::string::npos)
            break;
        at = line_feed + 1;
    }
    while (rows.size() > 1 && rows.back().start == rows.back().end)
        rows.pop_back();

    std::vector<std::wstring> lines;
    int inner = static_cast<int>(sizeof button - 1);
    if (inner < static_cast<int>(sizeof caption - 1))
        inner = static_cast<int>(sizeof caption - 1);
    for (const Row& row : rows) {
        lines.push_back(row_cells(plain, static_cast<size_t>(row.start), static_cast<size_t>(row.end), most));
        std::wstring& line = lines.back();
        int width = text_columns(line, 0, line.size());
        if (width > inner)
            inner = width;
    }
    if (inner > most)
        inner = most;
    int width = inner + 4;
    if (width > COLS)
        width = COLS;
    int shown = static_cast<int>(lines.size());
    if (shown > LINES - 4)
        shown = LINES - 4 > 0 ? LINES - 4 : 0;
    int height = shown + 4;
    if (height > LINES)
        height = LINES;
    int top = (LINES - height) / 2;
    int left = (COLS - width) / 2;

    for (int row = 0; row < height; ++row)
        mvwhline(stdscr, top + row, left, ' ', width);
    if (height >= 2 && width >= 2)
        draw_frame(top, left, height, width, A_BOLD);
    int caption_length = static_cast<int>(sizeof caption - 1);
    draw_label(top, left + (width - caption_length) / 2, caption, width - 2, A_BOLD);
    for (int i = 0; i < shown; ++i)
        mvwaddnwstr(stdscr, top + 1 + i, left + 2, lines[static_cast<size_t>(i)].c_str(),
                    static_cast<int>(lines[static_cast<size_t>(i)].size()));
    int button_length = static_cast<int>(sizeof button - 1);
    if (height >= 4)
        draw_label(top + height - 2, left + (width - button_length) / 2, button, width - 2, A_REVERSE);
    curs_set(0);
    wnoutrefresh(stdscr);
    doupdate();
}

// ---------------------------------------------------------------------------
// The layer's operations.

bool window_step(Window_Step)
{
    return term.active;
}

Output_Box* output_box()
{
    // One box, which the layer knows without being told; the handle only
    // has to be its own and not null.
    return reinterpret_cast<Output_Box*>(&the_box);
}

Event next_event()
{
    term.key_pending = false;
    if (!term.active)
        return EVENT_NONE;
    if (stop_signal != 0 && !term.stop_reported) {
        term.stop_reported = true;
        return EVENT_STOP;
    }
    if (term.dirty)
        draw_screen();

    int kind = ERR;
    wint_t key = 0;
    Read_Result result = read_key(IDLE_WAIT_MS, &kind, &key);
    if (result == READ_HANGUP) {
        term.hung_up = true;
        if (!term.stop_reported) {
            term.stop_reported = true;
            stop_signal = SIGHUP;
            return EVENT_STOP;
        }
        return EVENT_NONE;
    }
    if (result == READ_NOTHING)
        return EVENT_NONE;

    term.dirty = true;
    if (handle_window_key(kind, key))
        return EVENT_NONE;
    if (is_enter(kind, key)) {
        remember_line();
        return EVENT_ENTER;
    }
    if (kind == OK && key == ESCAPE)
        return EVENT_STOP;
    if (kind == OK && key == CONTROL_C) {
        // The raw terminal gives Ctrl-C as a key; it closes the window.
        stop_signal = SIGINT;
        term.stop_reported = true;
        return EVENT_STOP;
    }
    term.key_pending = true;
    term.key_kind = kind;
    term.key = key;
    term.key_target = term.focus;
    return EVENT_OTHER_KEY;
}

void pass_on_event()
{
    if (!term.key_pending)
        return;
    term.key_pending = false;
    // A key pressed in the read-only output box goes nowhere, even though
    // the focus has since moved on to the input box.
    if (term.key_target == FOCUS_INPUT)
        edit_input(term.key_kind, term.key);
    term.dirty = true;
}

int exit_code()
{
    return 0;
}

bool input_has_focus()
{
    return term.focus == FOCUS_INPUT;
}

bool focus_input()
{
    if (term.focus != FOCUS_INPUT) {
        term.focus = FOCUS_INPUT;
        term.dirty = true;
    }
    return true;
}

size_t input_text(char* buffer, size_t size)
{
    if (size == 0)
        return 0;
    size_t length = 0;
    for (wchar_t typed : the_input.text) {
        char bytes[MB_LEN_MAX];
        mbstate_t state{};
        size_t count = wcrtomb(bytes, typed, &state);
        if (count == static_cast<size_t>(-1)) {
            bytes[0] = '?';
            count = 1;
        }
        // A character that does not fit whole is left off.
        if (length + count > size - 1)
            break;
        memcpy(buffer + length, bytes, count);
        length += count;
    }
    buffer[length] = '\0';
    return length;
}

void input_clear()
{
    the_input.text.clear();
    the_input.cursor = 0;
    term.dirty = true;
}

void box_append(Output_Box* box, const char* text, size_t length)
{
    if (box == nullptr)
        return;
    box_add_text(the_box, text, length);
    term.dirty = true;
}

// The game asks to be scrolled by the number of line breaks it has made,
// which is where its last line is when every line fits the box. Here lines
// wrap at the terminal's width and old lines are dropped, so the box goes
// to its last line, which is what that scroll is for.
void box_scroll(Output_Box* box, uint32_t)
{
    if (box == nullptr)
        return;
    the_box.at_end = true;
    the_box.top = last_top(the_box);
    term.dirty = true;
}

void console_write(const char* text, size_t length)
{
    if (!term.keep_transcript && !term.given_back)
        term.last_write.assign(text, length);
    if (term.keep_transcript && !term.given_back) {
        mark_stderr();
        term.transcript.append(text, length);
        return;
    }
    fwrite(text, 1, length, stdout);
    fflush(stdout);
}

void console_flush()
{
    fflush(stdout);
}

// The closing prompt: the screen is given back, the session's text shown
// on it, and one character read the ordinary way, in the terminal's own
// modes.
int console_read_char()
{
    bool on_screen = term.active;
    give_back_terminal();
    // With standard output sent elsewhere, the player at the terminal
    // would otherwise wait at an empty screen without knowing why.
    if (on_screen && !term.keep_transcript)
        write_all(term.tty_fd, term.last_write.data(), term.last_write.size());
    // Keys typed into the window were the window's.
    tcflush(STDIN_FILENO, TCIFLUSH);

    sigset_t closing, before;
    sigemptyset(&closing);
    sigaddset(&closing, SIGINT);
    sigaddset(&closing, SIGTERM);
    sigaddset(&closing, SIGHUP);
    sigprocmask(SIG_BLOCK, &closing, &before);
    int result = -1;
    for (;;) {
        // Told to end from outside, or the terminal has gone: nobody is
        // there to press Enter, so the prompt reads the end of input.
        if (term.hung_up || stop_signal == SIGTERM || stop_signal == SIGHUP)
            break;
        sig_atomic_t signals_before = close_signals;
        pollfd terminal{STDIN_FILENO, POLLIN, 0};
        int ready = ppoll(&terminal, 1, nullptr, &before);
        if (ready < 0) {
            if (errno == EINTR && close_signals == signals_before)
                continue; // a resize, say
            break;        // interrupted: the read ends as at the end of input
        }
        unsigned char character;
        ssize_t got = read(STDIN_FILENO, &character, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 1)
            result = character;
        break;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    // Ended without Enter: what the shell says next starts on a line of
    // its own.
    if (result < 0 && on_screen && !term.hung_up)
        write_all(term.tty_fd, "\n", 1);
    // The rest of the line was typed for the prompt too; the shell that
    // reads the terminal next must not take it as a command.
    tcflush(STDIN_FILENO, TCIFLUSH);
    return result;
}

void message_box(const char* text)
{
    if (!term.active) {
        fprintf(stderr, "Error\n%s\n", text);
        fflush(stderr);
        return;
    }
    draw_message_box(text);
    // Modal: the game waits here, and no idle turn runs, until the box is
    // closed the ways a message box closes.
    for (;;) {
        if (stop_signal != 0)
            break;
        int kind = ERR;
        wint_t key = 0;
        Read_Result result = read_key(-1, &kind, &key);
        if (result == READ_HANGUP) {
            term.hung_up = true;
            stop_signal = SIGHUP;
            break;
        }
        if (result == READ_NOTHING)
            continue;
        if (kind == KEY_CODE_YES && key == KEY_RESIZE) {
            draw_message_box(text);
            continue;
        }
        if (is_enter(kind, key) || (kind == OK && (key == L' ' || key == ESCAPE)))
            break;
        if (kind == OK && key == CONTROL_C) {
            stop_signal = SIGINT;
            break;
        }
    }
    term.dirty = true;
    draw_screen();
}

const Platform terminal_layer = {
    .window_step = window_step,
    .output_box = output_box,
    .next_event = next_event,
    .pass_on_event = pass_on_event,
    .exit_code = exit_code,
    .input_has_focus = input_has_focus,
    .focus_input = focus_input,
    .input_text = input_text,
    .input_clear = input_clear,
    .box_append = box_append,
    .box_scroll = box_scroll,
    .console_write = console_write,
    .console_flush = console_flush,
    .console_read_char = console_read_char,
    .counter_frequency = posix_counter_frequency,
    .counter_now = posix_counter_now,
    .last_error = posix_last_error,
    .system_error_text = posix_system_error_text,
    .release_error_text = posix_release_error_text,
    .message_box = message_box,
};

} // namespace

const Platform* terminal_platform()
{
    if (!isatty(STDIN_FILENO))
        return nullptr;
    struct stat terminal;
    if (fstat(STDIN_FILENO, &terminal) != 0)
        return nullptr;

    // Characters in the terminal's encoding; numbers stay as the game
    // prints them everywhere.
    const char* current = setlocale(LC_CTYPE, nullptr);
    std::string locale = current ? current : "C";
    setlocale(LC_CTYPE, "");

    // Draw on the terminal standard input reads from, whatever standard
    // output has been sent to.
    const char* name = ttyname(STDIN_FILENO);
    int fd = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (fd < 0)
        fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0)
        return no_window(locale.c_str());
    term.tty = fdopen(fd, "w");
    if (term.tty == nullptr) {
        close(fd);
        return no_window(locale.c_str());
    }
    term.tty_fd = fd;
    term.have_shell_modes = tcgetattr(fd, &term.shell_modes) == 0;

    // Before curses starts, so that it keeps its hands off these signals.
    install_signal_handlers();

    term.screen = newterm(nullptr, term.tty, stdin);
    if (term.screen == nullptr)
        return no_window(locale.c_str());
    // A terminal that cannot place its cursor cannot show a window.
    char* move_cursor = tigetstr("cup");
    if (move_cursor == nullptr || move_cursor == reinterpret_cast<char*>(-1))
        return no_window(locale.c_str());
    term.active = true;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(ESCAPE_WAIT_MS);
    if (mousemask(BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr) != 0) {
        term.mouse = true;
        mouseinterval(0);
    }

    add_reset("sgr0");
    add_reset("cnorm");
    add_reset("rmkx");
    add_reset("rmcup");
    if (term.mouse) {
        static const char mouse_off[] = "\033[?1006l\033[?1000l";
        if (term.reset_length + sizeof mouse_off - 1 < sizeof term.reset_sequence) {
            memcpy(term.reset_sequence + term.reset_length, mouse_off, sizeof mouse_off - 1);
            term.reset_length += sizeof mouse_off - 1;
        }
    }

    the_box.wrap_width = COLS - 2 > 1 ? COLS - 2 : 1;
    term.keep_transcript = same_terminal(STDOUT_FILENO, terminal);
    if (same_terminal(STDERR_FILENO, terminal))
        capture_stderr();
    atexit(give_back_at_exit);
    return &terminal_layer;
}
