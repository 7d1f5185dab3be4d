// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The window's layout at the terminal's size, and what each key does in it: to the input line, to the focus and to the output box's scroll.
#include <optional>

#include "platform/terminal/terminal.h"

namespace terminal_window {

namespace {

// A turn of the mouse wheel.
constexpr long WHEEL_ROWS = 3;

// A page keeps one row of the page before in view.
long page_rows(size_t height)
{
    // Subtracting only above 1 keeps the unsigned height from wrapping at 0, and a view one row
    // high still moves by a row. A height of 18 gives 17.
    return static_cast<long>(height > 1 ? height - 1 : 1);
}

// The output box's scroll keys, which it handles as its scrollbar would;
// none for any other key.
Key_Effect scroll_effect(const Key& key)
{
    switch (key.kind) {
    case Key_Kind::up:
        return Key_Effect::row_up;
    case Key_Kind::down:
        return Key_Effect::row_down;
    case Key_Kind::page_up:
        return Key_Effect::page_up;
    case Key_Kind::page_down:
        return Key_Effect::page_down;
    case Key_Kind::home:
        return Key_Effect::to_top;
    case Key_Kind::end:
        return Key_Effect::to_end;
    default:
        return Key_Effect::none;
    }
}

// Keys that belong to the window itself, not to the game, and what each
// does; nothing for a key that is not the window's. The mouse, repaint and
// suspend are the window's in either box; the scroll keys are while the
// output box has the focus, and keep it there.
std::optional<Key_Effect> window_effect(const Key& key, Focus focus)
{
    if (key.kind == Key_Kind::mouse) {
        switch (key.code) {
        case MOUSE_WHEEL_UP:
            return Key_Effect::wheel_up;
        case MOUSE_WHEEL_DOWN:
            return Key_Effect::wheel_down;
        case MOUSE_LEFT:
            return Key_Effect::click;
        default:
            return Key_Effect::none;
        }
    }
    if (key.kind == Key_Kind::control && key.code == CONTROL_L)
        return Key_Effect::repaint;
    if (key.kind == Key_Kind::control && key.code == CONTROL_Z)
        return Key_Effect::suspend;
    Key_Effect scroll = scroll_effect(key);
    if (focus != FOCUS_INPUT && scroll != Key_Effect::none)
        return scroll;
    return std::nullopt;
}

// A control code without a case here is dropped and never inserted as text. CONTROL_C, CONTROL_L
// and CONTROL_Z don't get this far, since key_use sends them elsewhere.
Key_Effect control_effect(int code)
{
    switch (code) {
    case CONTROL_A:
        return Key_Effect::home;
    case CONTROL_E:
        return Key_Effect::end;
    case CONTROL_U:
        return Key_Effect::kill_to_start;
    case CONTROL_K:
        return Key_Effect::kill_to_end;
    case CONTROL_W:
        return Key_Effect::delete_word;
    default:
        return Key_Effect::none;
    }
}

// A key that reached the input box.
Key_Effect input_effect(const Key& key)
{
    switch (key.kind) {
    case Key_Kind::text:
        return Key_Effect::insert;
    // Tab is spent on moving the focus, so pressing it never puts a tab character in the line.
    case Key_Kind::tab:
    case Key_Kind::back_tab:
        return Key_Effect::focus_output;
    case Key_Kind::backspace:
        return Key_Effect::backspace;
    case Key_Kind::delete_forward:
        return Key_Effect::delete_forward;
    case Key_Kind::left:
        return Key_Effect::left;
    case Key_Kind::right:
        return Key_Effect::right;
    case Key_Kind::home:
        return Key_Effect::home;
    case Key_Kind::end:
        return Key_Effect::end;
    case Key_Kind::word_left:
        return Key_Effect::word_left;
    case Key_Kind::word_right:
        return Key_Effect::word_right;
    // Up and down walk the history only from here; with the focus on the output box, key_use makes
    // them scroll keys instead.
    case Key_Kind::up:
        return Key_Effect::recall_older;
    case Key_Kind::down:
        return Key_Effect::recall_newer;
    // The output box pages from the input box too.
    case Key_Kind::page_up:
        return Key_Effect::page_up;
    case Key_Kind::page_down:
        return Key_Effect::page_down;
    case Key_Kind::control:
        return control_effect(key.code);
    default:
        return Key_Effect::none;
    }
}

// A left click takes the focus to the box whose frame it lands in.
void click(const Key& key, const Layout& layout, Focus& focus)
{
    // Rows count from 0, and the column is not looked at. With 24 rows, output_top is 1 and
    // output_height 18, so rows 1 to 20 are the output box with its borders and rows 21 to 23 the
    // input box. A click on row 0 leaves the focus alone.
    if (key.y >= layout.output_top && key.y <= layout.output_top + layout.output_height + 1)
        focus = FOCUS_OUTPUT;
    else if (key.y >= layout.input_row - 1 && key.y <= layout.input_row + 1)
        focus = FOCUS_INPUT;
}

} // namespace

Layout layout_for(int rows, int columns)
{
    Layout layout{};
    // The other fields are filled in even when the window does not fit, and may then be zero or
    // negative: 5 rows give an output_height of -1. Check fits before using them.
    layout.fits = rows >= LEAST_ROWS && columns >= LEAST_COLUMNS;
    // Side borders give way to keep GAME_COLUMNS columns of text: at exactly that width both go,
    // at one more only the left one goes, and at two more both fit. All three widths give an
    // output_width of GAME_COLUMNS. Narrower windows keep both borders.
    layout.left_side = columns != GAME_COLUMNS && columns != GAME_COLUMNS + 1;
    layout.right_side = columns != GAME_COLUMNS;
    layout.scrollbar = layout.right_side ? SCROLLBAR_RIGHT : SCROLLBAR_TOP;
    layout.text_left = layout.left_side ? 1 : 0;
    layout.output_top = 1;
    // The six rows taken off are row 0, the output box's two borders, and the input line with its
    // two.
    layout.output_height = rows - 6;
    layout.output_width = columns - (layout.left_side ? 1 : 0) - (layout.right_side ? 1 : 0);
    layout.input_row = rows - 2;
    layout.input_width = layout.output_width;
    return layout;
}

// A window that does not fit counts as one row high, because a negative output_height cast to
// size_t would become a huge height for scrolling.
size_t layout_view_height(const Layout& layout)
{
    return layout.fits ? static_cast<size_t>(layout.output_height) : 1;
}

// One column stays free so that the cursor can stand after the last character of a full line: a
// width of 80 takes 79 columns of text. Only line_insert holds to this; line_recall shows an entry
// whatever its width.
int layout_input_capacity(const Layout& layout)
{
    return layout.input_width - 1;
}

Key_Action key_action(const Key& key, Focus focus)
{
    switch (key.kind) {
    case Key_Kind::none:
        return {Key_Use::none, Key_Effect::none};
    case Key_Kind::enter:
        return {Key_Use::enter, Key_Effect::remember};
    case Key_Kind::escape:
        return {Key_Use::stop, Key_Effect::none};
    case Key_Kind::paste:
        // As Ctrl+V in the Windows window, whose Ctrl brings the focus to
        // the input box before V pastes.
        return {Key_Use::other, Key_Effect::paste};
    case Key_Kind::control:
        if (key.code == CONTROL_C)
            return {Key_Use::close, Key_Effect::none};
        break;
    default:
        break;
    }
    if (std::optional<Key_Effect> effect = window_effect(key, focus))
        return {Key_Use::window, *effect};
    // The output box is read-only: a key typed there goes nowhere, but for
    // a character typed after Tab took the focus there.
    bool typed_on = focus == FOCUS_INPUT || (focus == FOCUS_OUTPUT_BY_TAB && key.kind == Key_Kind::text);
    return {Key_Use::other, typed_on ? input_effect(key) : Key_Effect::none};
}

Key_Use key_use(const Key& key, Focus focus)
{
    return key_action(key, focus).use;
}

void key_effect_apply(Key_Effect effect, const Key& key, const Layout& layout, Input_Line& line,
                      Output_Rows& box, Focus& focus)
{
    size_t height = layout_view_height(layout);
    auto all_rows = static_cast<long>(box.rows.size());
    switch (effect) {
    case Key_Effect::none:
    case Key_Effect::repaint:
    case Key_Effect::suspend:
        break;
    case Key_Effect::insert:
        line_insert(line, key.bytes, key.length, layout_input_capacity(layout));
        break;
    case Key_Effect::paste:
        line_paste(line, key.pasted, layout_input_capacity(layout));
        break;
    case Key_Effect::backspace:
        line_backspace(line);
        break;
    case Key_Effect::delete_forward:
        line_delete(line);
        break;
    case Key_Effect::left:
        line_left(line);
        break;
    case Key_Effect::right:
        line_right(line);
        break;
    case Key_Effect::home:
        line_home(line);
        break;
    case Key_Effect::end:
        line_end(line);
        break;
    case Key_Effect::word_left:
        line_word_left(line);
        break;
    case Key_Effect::word_right:
        line_word_right(line);
        break;
    case Key_Effect::delete_word:
        line_delete_word(line);
        break;
    case Key_Effect::kill_to_start:
        line_kill_to_start(line);
        break;
    case Key_Effect::kill_to_end:
        line_kill_to_end(line);
        break;
    case Key_Effect::recall_older:
        line_recall(line, -1);
        break;
    case Key_Effect::recall_newer:
        line_recall(line, 1);
        break;
    case Key_Effect::remember:
        line_remember(line);
        break;
    case Key_Effect::focus_output:
        focus = FOCUS_OUTPUT_BY_TAB;
        break;
    case Key_Effect::click:
        click(key, layout, focus);
        break;
    case Key_Effect::row_up:
        rows_scroll_by(box, -1, height);
        break;
    case Key_Effect::row_down:
        rows_scroll_by(box, 1, height);
        break;
    case Key_Effect::page_up:
        rows_scroll_by(box, -page_rows(height), height);
        break;
    case Key_Effect::page_down:
        rows_scroll_by(box, page_rows(height), height);
        break;
    case Key_Effect::to_top:
        rows_scroll_by(box, -all_rows, height);
        break;
    case Key_Effect::to_end:
        rows_scroll_by(box, all_rows, height);
        break;
    case Key_Effect::wheel_up:
        rows_scroll_by(box, -WHEEL_ROWS, height);
        break;
    case Key_Effect::wheel_down:
        rows_scroll_by(box, WHEEL_ROWS, height);
        break;
    }
}

} // namespace terminal_window
