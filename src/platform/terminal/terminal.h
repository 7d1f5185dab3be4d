// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The terminal window's own header: what its files share, and which file owns each part.
//
// text.cpp, output_rows.cpp, input_line.cpp, keys.cpp, key_actions.cpp,
// kept_output.cpp and console.cpp need no curses; they make the library the
// unit tests link. screen.cpp, tty.cpp and layer.cpp are the curses side.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "platform/box_store.h"
#include "platform/posix/services.h"

struct Platform;

namespace terminal_window {

// ---------------------------------------------------------------------------
// text.cpp: text as the terminal shows it, and lines broken into rows.

constexpr int TAB_STOP = 8;
constexpr wchar_t TAB_GLYPH = L'\t';

struct Glyph {
    wchar_t shown;  // what the cell shows; TAB_GLYPH for a tab
    uint8_t length; // bytes of text it takes
    int8_t width;   // columns it takes; 0 for what takes no cell
};

// The character at text[at]. A byte that is no character of the terminal's
// encoding takes one cell: Latin-1 from 0xA0 up, '?' below.
Glyph decode_glyph(std::string_view text, size_t at);
int glyph_columns(const Glyph& glyph, int column);
// Columns that text[from, to) takes from the start of a row.
int text_columns(std::string_view text, size_t from, size_t to);

// One row of a box as the screen shows it: text[start, end) in the box's
// own counting, which goes on across the lines dropped from the front.
struct Row {
    uint64_t start;
    uint64_t end;
};

// Breaks text[from, to), one line with no line feed in it, into rows of at
// most width columns, as an edit control wraps: after the last blank that
// fits, or inside a word wider than the row. Blanks hang at the end of the
// row they follow. A line gives at least one row.
void wrap_line(std::string_view text, uint64_t base, size_t from, size_t to, int width,
               std::deque<Row>& rows);
// The cells of text[from, to) from the start of a row, at most width of
// them; blanks hanging past the edge are left off.
std::wstring row_cells(std::string_view text, size_t from, size_t to, int width);

// ---------------------------------------------------------------------------
// output_rows.cpp: the output box's text, its rows at one width, and where
// it is scrolled to. The view's height is always given by the caller.

struct Output_Rows {
    Box_Store store;
    uint64_t dropped = 0; // characters dropped from the front so far
    std::deque<Row> rows; // every row of the text at wrap_width
    int wrap_width = 1;
    uint64_t open_start = 0; // where the last line, not ended yet, begins
    size_t open_row = 0;     // its first row
    size_t top = 0;          // the first row shown
    bool at_end = true;      // the view follows the end of the text
};

void rows_add_text(Output_Rows& box, const char* text, size_t length, size_t height);
// Wraps everything anew at width; the first line shown stays in view.
void rows_rewrap(Output_Rows& box, int width, size_t height);
void rows_scroll_by(Output_Rows& box, long rows, size_t height);
void rows_follow_end(Output_Rows& box, size_t height);
size_t rows_last_top(const Output_Rows& box, size_t height);

// ---------------------------------------------------------------------------
// input_line.cpp: the input box's line, edited in place, and the lines
// entered before. The line holds bytes as they were typed; the cursor is a
// byte offset at the start of a character.

constexpr size_t HISTORY_LIMIT = 1000;

struct Input_Line {
    std::string text;
    size_t cursor = 0;
    std::deque<std::string> history;
    size_t recalled = 0; // the history entry shown; history.size() for a new line
    std::string draft;   // the new line, kept while an older one is shown
};

// Inserts one typed character unless the line would then take more than
// capacity columns: the box takes only as much as it shows.
void line_insert(Input_Line& line, const char* bytes, size_t length, int capacity);
// Inserts pasted text as it would be typed, a character at a time, until
// one does not fit; a control in it is left out, as it is no key here.
void line_paste(Input_Line& line, std::string_view text, int capacity);
void line_backspace(Input_Line& line);
void line_delete(Input_Line& line);
void line_left(Input_Line& line);
void line_right(Input_Line& line);
void line_home(Input_Line& line);
void line_end(Input_Line& line);
// By word, as the Windows edit control moves: to the start of the word
// before, or of the next one.
void line_word_left(Input_Line& line);
void line_word_right(Input_Line& line);
void line_delete_word(Input_Line& line);
void line_kill_to_start(Input_Line& line);
void line_kill_to_end(Input_Line& line);
// step < 0 shows an older entry, step > 0 a newer one, and past the newest
// the line that was being typed.
void line_recall(Input_Line& line, int step);
// The line is being entered: it joins the history unless it repeats the
// last entry, and the next recall starts from the newest.
void line_remember(Input_Line& line);
void line_clear(Input_Line& line);
// Copies at most size - 1 bytes, never half a character, and a NUL.
size_t line_copy(const Input_Line& line, char* buffer, size_t size);

// ---------------------------------------------------------------------------
// keys.cpp: the bytes the terminal sends, decided into keys.

enum class Key_Kind : uint8_t {
    none, // consumed whole and gives nothing: Alt+key, a sequence not known
    text, // one character as typed, or one byte that is no character
    enter,
    escape,
    tab,
    back_tab,
    backspace,
    delete_forward,
    left,
    right,
    up,
    down,
    home,
    end,
    page_up,
    page_down,
    word_left,
    word_right,
    control, // a control character; code holds it
    mouse,   // code holds the button, x and y the cell (from 0)
    other,   // a key the window has no use for: Insert, F1 to F12
    paste,   // a paste; pasted holds its first line
};

enum Mouse_Button {
    MOUSE_LEFT = 0,
    MOUSE_WHEEL_UP = 64,
    MOUSE_WHEEL_DOWN = 65,
    MOUSE_RELEASE = -1,
};

struct Key {
    Key_Kind kind = Key_Kind::none;
    uint8_t length = 0; // of bytes, for text
    char bytes[4] = {};
    int code = 0;
    int x = 0;
    int y = 0;
    // The first line of a paste, held by the decoder until its next paste.
    std::string_view pasted;
};

// How long the start of a sequence waits for its next byte before it is
// decided as it stands: long enough for a key's bytes that come apart,
// short enough that Escape is felt at once.
constexpr int ESCAPE_DELAY_MS = 25;
// The escape delay ESCDELAY sets, in milliseconds as curses reads it: a
// whole number, 0 or more. Unset or anything else keeps ESCAPE_DELAY_MS.
int escape_delay_ms(const char* setting);

// A paste comes between "\e[200~" and "\e[201~" where the terminal is
// asked for it: it is one key, however many reads it takes, and nothing in
// it is a key of its own; the escape delay does not cut it short. Its
// first line is kept, up to PASTE_KEPT bytes (more than any input box
// shows), and the rest is let go as it comes. A paste whose end does not
// come ends once no byte has come for PASTE_QUIET_MS.
constexpr size_t PASTE_KEPT = 16384;
constexpr int PASTE_QUIET_MS = 2000;

struct Key_Decoder {
    std::string pending; // bytes read, not yet decided
    size_t at = 0;       // pending[at..] is still to decide
    bool utf8 = true;    // the terminal's encoding is UTF-8
    int delay_ms = ESCAPE_DELAY_MS;
    int64_t last_byte_ms = 0; // when the last bytes came
    bool in_paste = false;
    bool paste_line_ended = false; // what comes now is let go
    char pasted[PASTE_KEPT] = {};
    size_t pasted_length = 0;
};

// Bytes read from the terminal at now_ms, on the clock keys_take_at reads.
void keys_feed(Key_Decoder& decoder, const char* bytes, size_t count, int64_t now_ms = 0);
// Takes the next key. False when nothing whole is there yet: no bytes, or
// the start of a sequence that may still go on. Once the escape delay has
// passed with no more bytes, waited_out decides such a start as it stands:
// a lone escape byte is the Escape key, anything else is dropped; a paste
// then ends as it stands.
bool keys_take(Key_Decoder& decoder, bool waited_out, Key* key);
// The same, with the escape delay counted from the last bytes to now_ms.
bool keys_take_at(Key_Decoder& decoder, int64_t now_ms, Key* key);
// Bytes are held that wait for the rest of their sequence, or a paste has
// not ended.
bool keys_waiting(const Key_Decoder& decoder);
// When the bytes held are decided as they stand, should nothing more come:
// after the escape delay, or within a paste, PASTE_QUIET_MS.
int64_t keys_deciding_at(const Key_Decoder& decoder);

constexpr int CONTROL_A = 1;
constexpr int CONTROL_C = 3;
constexpr int CONTROL_E = 5;
constexpr int CONTROL_K = 11;
constexpr int CONTROL_L = 12;
constexpr int CONTROL_U = 21;
constexpr int CONTROL_W = 23;
constexpr int CONTROL_Z = 26;

// ---------------------------------------------------------------------------
// key_actions.cpp: the window's layout at the terminal's size, what each
// key is to the window and what it does there. The layer asks what a key
// does in the box that has the focus, and carries it out on the boxes with
// the layout it holds, made anew whenever the terminal changes its size.

// The output box has the focus by a click, or by Tab or Shift+Tab: a
// character typed there after a click goes to the read-only box and is
// lost, one typed after Tab is typed into the input box as the focus comes
// back (a player who reads the box by keyboard goes on typing).
enum Focus {
    FOCUS_INPUT,
    FOCUS_OUTPUT,
    FOCUS_OUTPUT_BY_TAB,
};

// The game breaks its lines before this column: a line it writes takes at
// most this many.
constexpr int GAME_COLUMNS = 100;

// The least the window fits in: a title line, the output box with its
// frame, the input box with its.
constexpr int LEAST_ROWS = 7;
constexpr int LEAST_COLUMNS = 10;

// Where the output box's scrollbar runs.
enum Scrollbar {
    SCROLLBAR_RIGHT, // down the frame's right side
    SCROLLBAR_TOP,   // along its upper edge, from the text's top at the left to its end
};

struct Layout {
    bool fits;
    int output_top;    // the output box's upper frame
    int output_height; // its rows of text
    int output_width;  // its columns of text
    int input_row;     // the input box's line of text
    int input_width;   // its columns
    // Both boxes: the column their text begins in, and the frame's sides.
    int text_left;
    bool left_side;
    bool right_side;
    Scrollbar scrollbar;
};

// The window on a terminal of rows by columns. Each box has a frame, but
// where a frame's sides would leave the output box less than the game's
// 100 columns and giving them up gives it all of them (at 100 and 101
// columns), they give way, the left first: a line of the game is never
// wrapped a second time. At 100 columns the scrollbar has no side to run
// down and runs along the box's upper edge instead.
Layout layout_for(int rows, int columns);
// The output box's rows of text in view: one while the window does not fit.
size_t layout_view_height(const Layout& layout);
// The input box keeps its last column for the cursor.
int layout_input_capacity(const Layout& layout);

enum class Key_Effect : uint8_t {
    none,
    // On the input line.
    insert,
    backspace,
    delete_forward,
    left,
    right,
    home,
    end,
    word_left,
    word_right,
    delete_word,
    kill_to_start,
    kill_to_end,
    recall_older,
    recall_newer,
    remember, // the line is entered: it joins the history
    paste,
    // On the focus.
    focus_output,
    click, // to the box whose frame the mouse is in
    // On the output box's scroll.
    row_up,
    row_down,
    page_up,
    page_down,
    to_top,
    to_end,
    wheel_up,
    wheel_down,
    // The layer's own.
    repaint,
    suspend,
};

enum class Key_Use {
    none,   // nothing at all happens
    enter,  // the line-entered event
    stop,   // Escape: the game stops
    close,  // Ctrl-C: as closing the window
    window, // the window's own business: mouse, repaint, suspend, scrolling
    other,  // any other key: an event, then passed on to the box
};

struct Key_Action {
    Key_Use use;       // what the loop is told of the key
    Key_Effect effect; // what the key does in the window
};

// What key does, pressed while focus is in that box. The effect comes at
// once, except for a key the loop is told of as another key
// (Key_Use::other): its effect waits until the loop passes the key on.
Key_Action key_action(const Key& key, Focus focus);
// What the loop is told of key, as key_action decides it.
Key_Use key_use(const Key& key, Focus focus);
// Carries out what effect does to the input line, the focus and the output
// box's scroll; key gives the character typed or the cell clicked. Repaint
// and suspend are left to the layer.
void key_effect_apply(Key_Effect effect, const Key& key, const Layout& layout, Input_Line& line,
                      Output_Rows& box, Focus& focus);

// ---------------------------------------------------------------------------
// kept_output.cpp: standard output kept until it can be written: while the
// window covers the terminal that standard output is, for the end; while
// standard output is some other file that takes no more yet, until it does.
// It lives in an unlinked scratch file, a ring of KEPT_OUTPUT_CAP bytes, so
// what is kept is the newest text, however long the game.

constexpr uint64_t KEPT_OUTPUT_CAP = uint64_t{64} * 1024 * 1024;
// Text is gathered in memory and written to the file a piece at a time.
constexpr size_t KEPT_OUTPUT_PIECE = size_t{64} * 1024;
// The stretches of lost text remembered; past that, the newest two are
// taken as one, and the kept text between them is skipped too.
constexpr size_t LOST_TEXT_LIMIT = 256;

struct Lost_Text {
    uint64_t at; // where it was in the text as written
    uint64_t length;
};

// Positions count every byte written, kept, dropped or lost, so a place
// marked in the text stays where it was whatever goes missing around it.
struct Kept_Output {
    int fd = -1;
    uint64_t cap = KEPT_OUTPUT_CAP; // a whole number of pieces
    size_t piece = KEPT_OUTPUT_PIECE;
    char* buffer = nullptr; // a piece; null when it could not be had, and
                            // text then goes to the file as it comes
    size_t buffered = 0;    // the newest text, in the buffer
    uint64_t filed = 0;     // where the buffer's text begins: what is
                            // before it went to the file, or was lost
    uint64_t released = 0;  // text before this is wanted no more
    uint64_t lost = 0;      // bytes the file did not take
    Lost_Text lost_text[LOST_TEXT_LIMIT];
    size_t lost_count = 0;
    bool reported = false;
};

// The ways a scratch file is made, the best first: an unnamed file in
// $TMPDIR (or /tmp), a named one unlinked at once, tmpfile(), and a memfd,
// whose pages are memory all the same. Each gives a descriptor above the
// standard streams, or -1.
int unnamed_scratch_file(const char* folder);
int named_scratch_file(const char* folder);
int library_scratch_file();
int memory_scratch_file();
// The first of them that works.
int make_scratch_file();

bool kept_output_open(Kept_Output& kept);
// Takes over fd (for tests: a file that fails on write) with kept.piece
// and kept.cap as they are set.
void kept_output_use(Kept_Output& kept, int fd);
void kept_output_add(Kept_Output& kept, const char* text, size_t length);
// Where the next text written will begin.
uint64_t kept_output_end(const Kept_Output& kept);
// The oldest text still kept: older text was dropped for the cap, or
// released.
uint64_t kept_output_start(const Kept_Output& kept);
// Text before at is wanted no more: it need not go to the file.
void kept_output_release(Kept_Output& kept, uint64_t at);
void kept_output_close(Kept_Output& kept);

// Where a replay hands what it reads.
class Replay_Sink {
public:
    // Takes text and returns how much of it was taken; with less than all,
    // the replay stops there.
    virtual size_t take(const char* text, size_t length) = 0;
    // The next length bytes are missing: dropped, older than the cap
    // keeps, or lost, never kept.
    virtual void missing(uint64_t length, bool dropped) = 0;

protected:
    ~Replay_Sink() = default;
};

// Hands kept[from, to) to sink, text and missing stretches in order, and
// returns where it stopped: to, or the end of what the sink took. Reads the
// file in a piece on the stack and asks for no memory, so a fatal signal's
// handler may call it.
uint64_t kept_output_replay(const Kept_Output& kept, uint64_t from, uint64_t to, Replay_Sink& sink);

// ---------------------------------------------------------------------------
// console.cpp: standard output and standard error while the window has the
// terminal. Standard output goes to the kept output first: for the end when
// it is this terminal, and otherwise until standard output takes it, which
// it is given whenever the loop waits and whenever it has room; every write
// is one that never blocks in write(), so that a reader who does not read
// can neither stop the window nor keep the close signals from ending the
// game. Standard error, while curses owns the terminal, is held in memory
// of its own, and both are shown in their order once the terminal is given
// back.

// The close signals (SIGINT, SIGTERM, SIGHUP), and their count: a wait or a
// write that waits ends when count is no longer seen.
struct Close_Watch {
    const volatile sig_atomic_t* count;
    sig_atomic_t seen;
    sigset_t signals; // the close signals
};
// The close signals that come from now on, counted in *count.
Close_Watch close_watch(const volatile sig_atomic_t* count);
// A wait that the close signals end: they are let through only while it
// waits, and one that came since the watch was taken ends it at once.
Posix_Wait close_wait(const Close_Watch& watch);

// Text missing from what is written out, not told of yet.
struct Missing_Text {
    uint64_t length = 0;
    bool dropped = true; // all of it dropped for the cap, none lost
};

// Where a replay's text is written: the text to out, each stretch missing
// marked on a line of its own on err, one line for each gap however many
// pieces it spans. With a watch, every write waits for room until a close
// signal comes; without one, only what takes it now.
class Text_Writer final : public Replay_Sink {
public:
    Text_Writer(Posix_Output& out, Posix_Output& err, const Close_Watch* watch, Missing_Text& untold)
        : out_(out)
        , err_(err)
        , watch_(watch)
        , untold_(untold)
    {}
    size_t take(const char* text, size_t length) override;
    void missing(uint64_t length, bool dropped) override;
    // Text of standard error, in its place among the rest.
    void take_error_text(const char* text, size_t length);
    // Tells of the gap before what comes next, if there is one.
    void tell_missing();
    // A close signal came, or the stream written to takes no more.
    bool stopped() const { return stopped_; }

private:
    size_t write(Posix_Output& stream, const char* text, size_t length);
    Posix_Output& out_;
    Posix_Output& err_;
    const Close_Watch* watch_;
    Missing_Text& untold_;
    bool at_line_start_ = true;
    bool stopped_ = false;
};

struct Stderr_Mark {
    uint64_t kept_at;
    int64_t stderr_end;
};

struct Console {
    bool keep_for_end = false; // standard output is the terminal itself
    bool given_back = false;   // the terminal is the player's again
    Kept_Output kept;
    // Where the kept text goes once it may: standard output elsewhere, and
    // after the hand-back the terminal, written without blocking.
    Posix_Output out;
    uint64_t sent = 0; // of the kept output
    bool out_lost = false;
    Missing_Text untold;
    volatile sig_atomic_t draining = 0;
    int error_fd = STDERR_FILENO;
    // Standard error captured while the window has the terminal, and the
    // places in the kept text where its reports so far belong.
    int saved_stderr = -1;
    int captured_stderr = -1;
    bool stderr_piped = false; // a pipe, not a memfd: read once, in order
    std::vector<Stderr_Mark> stderr_marks;
    int64_t stderr_marked = 0;
    // A close signal cut the session's text short as it was shown.
    bool replay_cut = false;
    // The end of the last text written, which holds the closing prompt
    // when it is read.
    char last_write[64] = {};
    size_t last_write_length = 0;
};

// Standard output kept for the end or given to its reader as it takes it;
// standard error captured when it is the terminal too, in memory (a memfd,
// or a pipe where there is none).
void console_open(Console& console, bool stdout_is_terminal, bool stderr_is_terminal);
void console_capture_stderr(Console& console);
void console_add(Console& console, const char* text, size_t length);
// Standard output elsewhere has been given less than it was written, and is
// given the rest whenever it takes more.
bool console_waiting(const Console& console);
// Gives standard output what the kept output holds for it: what it takes
// now, or, with a watch, all of it unless a close signal comes.
void console_drain(Console& console, const Close_Watch* watch);
// The terminal is the player's again: standard error is put back, and what
// standard output and standard error said while the screen was the
// window's is shown on it in the order it was written. A close signal
// cuts it short. Reads the files in pieces on the stack, so a fatal
// signal's handler may call it.
void console_hand_back(Console& console, Posix_Output& terminal, const Close_Watch& watch);
// With standard output sent elsewhere, the closing prompt is shown on the
// terminal too: the player there would otherwise wait at an empty screen
// without knowing why.
void console_show_prompt(const Console& console, Posix_Output& terminal, const Close_Watch& watch);
// At the end: what standard output has not taken yet is written, waiting
// for a late reader unless watch is null (the game was told to end) or a
// close signal comes; what is left then is said on standard error.
void console_finish(Console& console, const Close_Watch* watch);

// ---------------------------------------------------------------------------
// The curses side: tty.cpp and layer.cpp share the window's state, and
// hand screen.cpp what it draws.

struct Window_State {
    bool active = false; // curses owns the screen
    int tty_fd = -1;     // where curses draws
    bool mouse = false;
    Focus focus = FOCUS_INPUT;
    // The window at the terminal's size: made when the terminal is taken
    // and whenever its size changes, and only then.
    Layout layout{};
    bool dirty = true;
    bool repaint = false; // every cell drawn anew, whatever curses thinks is there

    Key_Decoder keys;

    // The key taken by next_event, waiting for pass_on_event, and its
    // effect as decided in the box that had the focus when it was pressed.
    bool key_pending = false;
    Key key;
    Key_Effect key_effect = Key_Effect::none;

    bool stop_reported = false;
    bool hung_up = false;
    bool memory_reported = false;

    Console console;
    // The terminal, once the window is gone, written without blocking.
    Posix_Output tty_out;
};

extern Window_State window;
// Made when the terminal is taken (take_terminal), not before main.
extern Output_Rows& box_rows;
extern Input_Line& input_line;

extern volatile sig_atomic_t stop_signal;   // the last signal that closes the window
extern volatile sig_atomic_t close_signals; // how many have come
extern volatile sig_atomic_t restoring;     // the terminal is being given back
extern volatile sig_atomic_t resized;       // the terminal's size has changed

// screen.cpp: the screen drawn from what the layer hands it; it reads
// nothing of the window's state itself.

// What the screen shows. Drawing wraps the box's rows anew where the
// layout's width has changed, and keeps its view within its rows.
struct Window_View {
    const Layout& layout;
    Output_Rows& box;
    const Input_Line& input;
    Focus focus;
    bool utf8;    // the terminal's encoding is UTF-8
    bool repaint; // every cell drawn anew, whatever curses thinks is there
};

void draw_screen(const Window_View& view);
// A message box over what the screen shows.
void draw_message_box(const char* text);

// tty.cpp
// Null when there is no window after all; errno is then ENOMEM where memory
// ran short.
const Platform* take_terminal();
void give_back_terminal();
void suspend_window();
void follow_resize();
int64_t now_ms();
// Told to end from outside, the terminal gone, or the session's text cut
// short by a signal: nobody is there to answer the closing prompt or to
// wait for a late reader.
bool told_to_end();

// layer.cpp
extern const Platform terminal_layer;

} // namespace terminal_window
