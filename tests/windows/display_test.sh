#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# The Windows program's tests that need a display, run under Wine on a
# private Xvfb display in the build's Wine prefix, one case a CTest test.
#   display_test.sh --list               names the cases, one a line
#   display_test.sh --start DIRECTORY    the fixture that comes first: starts
#                                        Xvfb, and makes Wine's Courier New
#                                        the Liberation Mono of the same metrics
#   display_test.sh --stop DIRECTORY     the fixture that comes last: ends the
#                                        prefix's Wine processes and Xvfb
#   display_test.sh CASE DIRECTORY WINDOWS_BUILD LINUX_PROGRAM ZIP
# DIRECTORY keeps the display's files (display/) and each case's (CASE/, with
# its logs and screenshots); WINDOWS_BUILD holds karvosk.exe and the test
# tools; WINEPREFIX and the rest of Wine's environment come from CTest.
#
# The cases, each a function case_CASE below:
#   box     the output box, which appends to its EDIT control, ends up exactly
#           as setting the whole text and scrolling from the first line would
#           leave it: text, first line, caret, scroll bar, pixels; at its cap
#           too
#   window  the window is titled "Karvosk", holds the two boxes where they
#           belong with their styles, the focus in the input box; a
#           screenshot shows them there and the output box's 7-pixel columns
#   play    tests/windows/commands.txt typed into the window with xdotool,
#           Enter after each line, then Escape and Enter on standard input
#           for the closing prompt: standard output equals, byte for byte,
#           what the Linux program prints for the same lines in line mode
#   close   closing the window (Alt+F4, which Wine turns into WM_CLOSE) ends
#           the run with exit code 0, after the same closing prompt
#   zip     the Windows zip of scripts/package (ZIP) unpacked into an empty
#           folder: the program, README.txt and LICENSE.txt alone, the two
#           texts with CRLF line ends (the licence LICENSE's text), named with
#           the version, the program stripped, relocatable and marked for no
#           code run from data, its version information and icon read back
#           from its resources (pe_resources.py), and played as in play with
#           tests/package/zip_commands.txt
#   focus   Tab, then health and Enter: the focus stays in the input box and
#           health answers; a click on the output box, then health and Enter:
#           the first letter goes to the output box, which drops it, and the
#           echo is ">ealth"; standard output equals line mode's for those lines
#   paste   texts of 1 KB and 4 KB pasted into the input box (Ctrl+V, from
#           the clipboard that karvosk_clipboard_fill.exe fills), Enter after
#           each: the box keeps the beginning that fits, the same for both,
#           and standard output equals line mode's for those lines; each
#           paste answers within PASTE_BOUND seconds, and prints where its
#           time went (see case_paste); then two texts of two lines, of which
#           the box keeps the first, as much as fits, entering nothing itself
#   bench   a benchmark to read: one health command with the box nearly
#           empty and nearly full (median of 15 runs), against the same in a
#           bare EDIT program (karvosk_edit_floor.exe), and the ratio of the
#           two; fails only when a ratio is above BENCH_BOUND (see case_bench)
#
# Goblins wander in every five seconds by a random roll, whatever the player
# does, and Wine alone takes longer than that to start, so "an ugly goblin
# wanders into the room." is cut from both outputs before they are compared;
# the commands in the scripts answer the same with or without goblins.
#
# Exit 0 passed, 1 failed, 77 skipped: a tool is missing, or there is no
# display to run on. Under CI (CI=true) those fail instead.

set -u -o pipefail

skip_or_fail() {
    if [ "${CI:-}" = true ]; then
        echo "FAIL the Windows display tests cannot run: $1"
        exit 1
    fi
    echo "SKIPPED the Windows display tests: $1"
    exit 77
}

need() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || skip_or_fail "no $tool (scripts/install-deps --all installs it)"
    done
}

# Waits, up to $2 seconds, until the command $1 succeeds.
wait_until() {
    local command=$1 limit=$2 waited=0
    until eval "$command"; do
        sleep 0.1
        waited=$((waited + 1))
        [ "$waited" -ge $((limit * 10)) ] && return 1
    done
    return 0
}

# --- the display fixture ---------------------------------------------------

# Ends the Xvfb that --start left, if it is still there.
stop_display() {
    local pid
    pid=$(cat "$display/xvfb.pid" 2>/dev/null)
    if [ -n "$pid" ] && grep -q Xvfb "/proc/$pid/cmdline" 2>/dev/null; then
        kill "$pid"
        wait_until '! kill -0 "$pid" 2>/dev/null' 10 || kill -KILL "$pid"
    fi
    rm -f "$display/xvfb.pid" "$display/number"
}

start_display() {
    mkdir -p "$display"
    # One that an interrupted run left goes first.
    stop_display
    need Xvfb wine wineserver
    font=/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf
    [ -f "$font" ] || skip_or_fail "no $font (scripts/install-deps --all installs fonts-liberation)"
    # Xvfb picks a free display itself and names it on the given descriptor.
    # It outlives this script, which CTest does not wait for once its own
    # streams are closed.
    Xvfb -displayfd 3 -screen 0 1700x900x24 -nolisten tcp 3>"$display/number" </dev/null >"$display/xvfb.log" 2>&1 &
    echo $! >"$display/xvfb.pid"
    wait_until '[ -s "$display/number" ]' 20 || skip_or_fail "Xvfb did not start ($(tail -1 "$display/xvfb.log"))"
    DISPLAY=:$(head -1 "$display/number")
    export DISPLAY
    # The tests before this one ran Wine without a display; their Wine
    # session goes, so that the desktop the cases' Wine starts is on this one.
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    # Wine has no Courier New of its own: Liberation Mono is made to the same
    # metrics, and the font replacement makes the game's request find it.
    printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\n"Courier New"="Liberation Mono"\n' \
        >"$display/fonts.reg"
    wine regedit "$display/fonts.reg" >"$display/regedit.log" 2>&1 ||
        { cat "$display/regedit.log"; stop_display; echo "FAIL Wine did not take the font replacement"; exit 1; }
    echo "display $DISPLAY, Wine prefix $WINEPREFIX"
}

# --- the game --------------------------------------------------------------

started=()
cleanup() {
    local left=0
    for pid in "${started[@]}"; do
        kill -0 "$pid" 2>/dev/null || continue
        left=1
        kill "$pid" 2>/dev/null
    done
    for pid in "${started[@]}"; do wait "$pid" 2>/dev/null; done
    # What a game that had to be killed started in the prefix goes with it.
    [ "$left" = 0 ] || wineserver -k 2>/dev/null
}

# Starts the game $game_exe as run $1: standard input from a FIFO held open
# here (so the closing prompt waits for us), standard output and error to
# files, Wine's traces as $game_wine_debug says (none unless it is set).
# Leaves its window in $game_window.
start_game() {
    local name=$1
    mkfifo "$work/$name.in"
    exec {game_input}<>"$work/$name.in"
    (cd "$(dirname "$game_exe")" && WINEDEBUG=${game_wine_debug:-$WINEDEBUG} exec wine "$(basename "$game_exe")") \
        <"$work/$name.in" >"$work/$name.out" 2>"$work/$name.err" &
    game_pid=$!
    started+=("$game_pid")
    wait_until 'grep -q "Obvious exits: none" "$work/$name.out"' 60 || return 1
    game_window=
    wait_until 'game_window=$(xdotool search --name "^Karvosk$" 2>/dev/null | head -1); [ -n "$game_window" ]' 30 ||
        return 1
    xdotool windowfocus --sync "$game_window" 2>/dev/null
    return 0
}

wait_for_prompt() {
    # shellcheck disable=SC2034 # read by the command that wait_until evaluates
    prompt_file=$work/$1.out
    wait_until 'grep -q "Press Enter to quit\.\.\." "$prompt_file"' 30
}

# Answers the closing prompt, and leaves the game's exit code in game_exit.
finish_game() {
    local name=$1
    if ! wait_for_prompt "$name"; then
        game_exit=timeout
        kill "$game_pid" 2>/dev/null
        wait "$game_pid" 2>/dev/null
        exec {game_input}>&-
        return 1
    fi
    printf '\n' >&"$game_input"
    wait "$game_pid"
    game_exit=$?
    exec {game_input}>&-
}

without_goblins() {
    perl -0pe 's/[Aa]n ugly goblin wanders into the room\.\r\n//g' "$1"
}

failures=0
pass() { echo "ok   $1"; }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

# Types the lines of $1 into the window, Enter after each, then Escape and
# the closing prompt's Enter; standard output must equal line mode's.
play_script() {
    local commands=$1 entered=0 line
    "$linux_program" <"$commands" >"$work/play.expected" 2>/dev/null
    start_game play || { fail "play: the game did not start (see $work/play.err)"; return; }
    while IFS= read -r line || [ -n "$line" ]; do
        xdotool type --delay 8 -- "$line"
        xdotool key Return
        entered=$((entered + 1))
        wait_until '[ "$(grep -c "^>" "$work/play.out")" -ge "$entered" ]' 30 ||
            { echo "the game did not echo line $entered ($line)"; break; }
    done <"$commands"
    xdotool key Escape
    # Once the prompt is out the loop has ended, and the box has been painted.
    wait_for_prompt play && import -window "$game_window" "$work/played.png"
    finish_game play
    if cmp -s <(without_goblins "$work/play.expected") <(without_goblins "$work/play.out"); then
        pass "play: standard output equals line mode's for the same lines ($entered lines)"
    else
        diff <(without_goblins "$work/play.expected") <(without_goblins "$work/play.out") | cat -A | head -30
        fail "play: standard output differs from line mode's"
    fi
}

# --- the cases -------------------------------------------------------------

case_box() {
    if wine "$windows_build/karvosk_box_check.exe" >"$work/box.log" 2>&1; then
        pass "box: the appended box equals the whole-text box ($(grep -c '^ok' "$work/box.log") cases)"
    else
        grep -v '^ok' "$work/box.log" | head -20
        fail "box: the appended box differs from the whole-text box"
    fi
}

# The window as it opens, with the introduction at the top of the box.
case_window() {
    local size
    need xdotool import convert identify python3 perl
    game_exe=$windows_build/karvosk.exe
    start_game window || { fail "window: the game did not start (see $work/window.err)"; return; }
    if wine "$windows_build/karvosk_window_probe.exe" >"$work/probe.log" 2>&1; then
        pass "window: title, boxes, styles, places and focus ($(grep -c '^ok' "$work/probe.log") checks)"
    else
        grep -v '^ok' "$work/probe.log"
        fail "window: the window's make-up"
    fi
    import -window "$game_window" "$work/window.png"
    size=$(identify -format '%w %h' "$work/window.png")
    convert "$work/window.png" -colorspace Gray -depth 8 "gray:$work/window.gray"
    # shellcheck disable=SC2086
    if python3 "$root/tests/windows/screenshot_check.py" "$work/window.gray" $size >"$work/screenshot.log"; then
        pass "window: the screenshot shows both boxes in place and 7-pixel columns"
    else
        grep -v '^ok' "$work/screenshot.log"
        fail "window: the screenshot ($work/window.png)"
    fi
    xdotool key Escape
    finish_game window
}

case_play() {
    need xdotool import perl
    game_exe=$windows_build/karvosk.exe
    play_script "$root/tests/windows/commands.txt"
}

case_close() {
    need xdotool perl
    game_exe=$windows_build/karvosk.exe
    "$linux_program" </dev/null >"$work/close.expected" 2>/dev/null
    start_game close || { fail "close: the game did not start (see $work/close.err)"; return; }
    xdotool key --window "$game_window" alt+F4
    finish_game close
    # Wine 10 takes the window away at the F4, before Alt is let go, and its
    # session then keeps Alt down: the next game there would take Enter for
    # Alt+Enter. The session goes with the game.
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    if [ "$game_exit" = 0 ] && cmp -s <(without_goblins "$work/close.expected") <(without_goblins "$work/close.out"); then
        pass "close: closing the window ends the run with exit code 0"
    else
        echo "exit code $game_exit"
        diff <(without_goblins "$work/close.expected") <(without_goblins "$work/close.out")
        fail "close: closing the window"
    fi
}

# Unpacked into an empty folder, as a player does: the program and the note
# for Windows players, nothing else, the note with CRLF line ends.
case_zip() {
    local unpacked=$work/unpacked contents version
    need xdotool import perl python3 i686-w64-mingw32-objdump
    [ -f "$zip" ] || { fail "zip: there is no $zip (scripts/package makes it)"; return; }
    mkdir "$unpacked"
    (cd "$unpacked" && cmake -E tar xf "$zip")
    contents=$(cd "$unpacked" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
    if [ "$contents" = "./LICENSE.txt ./README.txt ./karvosk.exe " ]; then
        pass "zip: holds karvosk.exe, README.txt and LICENSE.txt"
    else
        fail "zip: holds $contents"
    fi
    local text
    for text in README.txt LICENSE.txt; do
        if [ -s "$unpacked/$text" ] && ! grep -qv $'\r$' "$unpacked/$text"; then
            pass "zip: $text has CRLF line ends"
        else
            fail "zip: $text has lines without CRLF"
        fi
    done
    if sed 's/$/\r/' "$root/LICENSE" | cmp -s - "$unpacked/LICENSE.txt"; then
        pass "zip: LICENSE.txt is LICENSE"
    else
        fail "zip: LICENSE.txt is not LICENSE with CRLF line ends"
    fi
    # Named with the version the program itself reports, stripped, and with
    # the hardening mingw-w64 offers a 32-bit program.
    version=$("$linux_program" --version | head -1 | sed 's/^karvosk //')
    if [ "$(basename "$zip")" = "karvosk-$version-win32.zip" ]; then
        pass "zip: named with the version, $version"
    else
        fail "zip: named $(basename "$zip"), the version is $version"
    fi
    if i686-w64-mingw32-objdump -h "$unpacked/karvosk.exe" | grep -q '\.debug'; then
        fail "zip: karvosk.exe carries debugging sections"
    else
        pass "zip: karvosk.exe is stripped"
    fi
    local flag headers
    headers=$(i686-w64-mingw32-objdump -p "$unpacked/karvosk.exe")
    for flag in DYNAMIC_BASE NX_COMPAT; do
        if grep -qw "$flag" <<<"$headers"; then
            pass "zip: karvosk.exe is marked $flag"
        else
            fail "zip: karvosk.exe is not marked $flag"
        fi
    done
    # Explorer's Properties: the version information in the words of
    # --version, and the game's icon as the file's.
    local resources line numbers
    resources=$(python3 "$root/tests/windows/pe_resources.py" "$unpacked/karvosk.exe")
    numbers=$(printf '%s.0' "$version")
    while IFS= read -r line; do
        if grep -qxF -- "$line" <<<"$resources"; then
            pass "zip: karvosk.exe's resources hold $line"
        else
            fail "zip: karvosk.exe's resources lack $line"
        fi
    done <<LINES
icon 1: 48x48 32x32 16x16
FileVersion $numbers
ProductVersion $numbers
FileVersion=$version
ProductVersion=$version
ProductName=Karvosk
FileDescription=Karvosk, a text adventure
OriginalFilename=karvosk.exe
LegalCopyright=$("$linux_program" --version | sed -n 2p)
Comments=$("$linux_program" --version | sed -n 3p)
LINES
    game_exe=$unpacked/karvosk.exe
    play_script "$root/tests/package/zip_commands.txt"
}

case_focus() {
    need xdotool perl
    game_exe=$windows_build/karvosk.exe
    printf 'health\nealth\n' | "$linux_program" >"$work/focus.expected" 2>/dev/null
    start_game focus || { fail "focus: the game did not start (see $work/focus.err)"; return; }
    xdotool key Tab
    xdotool type --delay 8 health
    xdotool key Return
    wait_until '[ "$(grep -c "^>" "$work/focus.out")" -ge 1 ]' 30 || echo "the game did not echo the line after Tab"
    # Inside the output box, below the title bar.
    xdotool mousemove --window "$game_window" 200 100 click 1
    xdotool type --delay 8 health
    xdotool key Return
    wait_until '[ "$(grep -c "^>" "$work/focus.out")" -ge 2 ]' 30 || echo "the game did not echo the line after the click"
    import -window "$game_window" "$work/focus.png"
    xdotool key Escape
    finish_game focus
    if cmp -s <(without_goblins "$work/focus.expected") <(without_goblins "$work/focus.out"); then
        pass "focus: Tab keeps the focus in the input box; after a click on the output box the first letter is lost"
    else
        diff <(without_goblins "$work/focus.expected") <(without_goblins "$work/focus.out") | cat -A | head -30
        fail "focus: standard output differs from line mode's for health, then ealth"
    fi
}

# From Wine's trace of the messages the game took (+timestamp,+msg), for
# the paste numbered $2 in the trace $1: the seconds the dispatch of its
# WM_CHAR (Ctrl+V, character 0x16) took, that is until the game's thread
# next traced anything, then how many messages the loop took from that
# WM_CHAR to the Enter's WM_KEYDOWN, both counted, and how many of those
# were keys and characters. (The Enter's own WM_CHAR comes after the echo,
# so the trace may not hold it yet.)
paste_figures() {
    awk -F: -v which="$2" '
        thread != "" && $2 != thread { next }
        at != "" && dispatch == "" { dispatch = $1 - at }
        / got type [0-9]+ msg 102 \(WM_CHAR\) .* wp 16 lp / && thread == "" && ++pastes == which {
            thread = $2
            at = $1
        }
        thread != "" && / got type / {
            taken++
            if (/\(WM_(KEYDOWN|KEYUP|CHAR)\)/)
                keys++
        }
        thread != "" && / got type [0-9]+ msg 100 \(WM_KEYDOWN\) .* wp d lp / {
            printf "%.3f %d %d\n", dispatch, taken, keys
            exit
        }' "$1"
}

# Wine's single-line EDIT control (user32's, in Wine 8) fits a paste to a
# box without horizontal scrolling by taking its last character off and
# measuring the whole line again through Uniscribe, once for every
# character that does not fit, so its time grows with the square of the
# paste's length: about half a second for 1 KB and 3 to 4 s for 4 KB here,
# 40 s for 16 KB, all inside the one DispatchMessageA of the WM_CHAR that
# Ctrl+V makes. The layer takes that one message, with the keys around it,
# whatever the length. The bound is today's figure with room for a busy
# machine; the figures printed say where the time went.
PASTE_BOUND=10
# What karvosk_clipboard_fill.exe puts on the clipboard, repeated.
PASTE_WORDS="WHAM MOW "

# The first $1 characters of what karvosk_clipboard_fill.exe pastes.
pasted_beginning() {
    perl -e 'print substr($ARGV[0] x ($ARGV[1] / length($ARGV[0]) + 1), 0, $ARGV[1])' "$PASTE_WORDS" "$1"
}

# Puts the lines $@ on the clipboard, pastes them and presses Enter, as the
# paste numbered entered+1, and waits for its echo.
paste_lines() {
    wine "$windows_build/karvosk_clipboard_fill.exe" --lines "$@" >>"$work/fill.log" 2>&1 ||
        { cat "$work/fill.log"; fail "paste: the clipboard could not be filled"; return 1; }
    entered=$((entered + 1))
    xdotool key ctrl+v Return
    wait_until '[ "$(grep -c "^>" "$work/paste.out")" -ge "$entered" ]' 120 ||
        { fail "paste: no answer to a paste of two lines in 120 s"; return 1; }
}

case_paste() {
    # entered is paste_lines's too.
    local size entered=0 started finished seconds dispatch taken keys echo
    local -a echoes keys_taken
    # Read by start_game: the messages the game takes, each with its time.
    local game_wine_debug=+timestamp,+msg
    need xdotool perl
    game_exe=$windows_build/karvosk.exe
    start_game paste || { fail "paste: the game did not start (see $work/paste.err)"; return; }
    for size in 1024 4096; do
        wine "$windows_build/karvosk_clipboard_fill.exe" "$size" >>"$work/fill.log" 2>&1 ||
            { cat "$work/fill.log"; fail "paste: the clipboard could not be filled"; break; }
        entered=$((entered + 1))
        started=$(date +%s%N)
        xdotool key ctrl+v Return
        if ! wait_until '[ "$(grep -c "^>" "$work/paste.out")" -ge "$entered" ]' 120; then
            fail "paste: no answer to a paste of $size characters in 120 s"
            break
        fi
        finished=$(date +%s%N)
        seconds=$(awk -v took=$((finished - started)) 'BEGIN { printf "%.2f", took / 1e9 }')
        read -r dispatch taken keys <<<"$(paste_figures "$work/paste.err" "$entered")"
        keys_taken+=("${keys:-none}")
        echo "paste of $size characters: answered in $seconds s ($(awk -v s="$seconds" -v n="$size" \
            'BEGIN { printf "%.2f", s * 1024 / n }') s a KB), ${dispatch:-?} s of it in the dispatch of its" \
            "WM_CHAR; the loop took ${taken:-?} messages from it to the Enter key, ${keys:-?} of them keys and characters"
        if awk -v s="$seconds" -v bound="$PASTE_BOUND" 'BEGIN { exit !(s <= bound) }'; then
            pass "paste: $size characters answered within $PASTE_BOUND s"
        else
            fail "paste: $size characters took $seconds s, more than $PASTE_BOUND s"
        fi
    done
    # Two lines, each ended by CR LF: the box takes the first, as much of it
    # as it shows, and the paste enters nothing itself.
    paste_lines "$(pasted_beginning 1024)" health && paste_lines inventory health
    xdotool key Escape
    finish_game paste

    # Each echo of the long pastes is ">" and the beginning of the pasted
    # text, as much as the box shows, so the same for all three; the short
    # one's is its first line.
    mapfile -t echoes < <(grep '^>' "$work/paste.out" | tr -d '\r' | sed 's/^>//')
    for echo in "${echoes[@]:0:3}"; do
        if [ -z "$echo" ] || [ "$echo" != "${echoes[0]}" ] || [ "$echo" != "$(pasted_beginning ${#echo})" ]; then
            fail "paste: the echoes are not one beginning of the pasted text: ${echoes[*]}"
            return
        fi
    done
    [ "${#echoes[@]}" = 4 ] || { fail "paste: ${#echoes[@]} echoes, not 4: ${echoes[*]}"; return; }
    pass "paste: the input box kept the first ${#echoes[0]} characters of either paste, and of a first line as long"
    # (Not look, whose answer names the goblins in the room.)
    if [ "${echoes[3]}" = inventory ]; then
        pass "paste: of \"inventory\" and \"health\" on two lines, it kept \"inventory\", and the paste entered nothing"
    else
        fail "paste: of \"inventory\" and \"health\" on two lines, it kept \"${echoes[3]}\""
    fi
    if [ "${keys_taken[0]}" != none ] && [ "${keys_taken[0]}" = "${keys_taken[1]}" ]; then
        pass "paste: the loop took the same ${keys_taken[0]} keys and characters for 1 KB as for 4 KB"
    else
        fail "paste: the keys and characters the loop took differ, or are not in the trace: ${keys_taken[*]}"
    fi
    printf '%s\n' "${echoes[@]}" | "$linux_program" >"$work/paste.expected" 2>/dev/null
    if cmp -s <(without_goblins "$work/paste.expected") <(without_goblins "$work/paste.out"); then
        pass "paste: standard output equals line mode's for the same lines"
    else
        diff <(without_goblins "$work/paste.expected") <(without_goblins "$work/paste.out") | cat -A | head -30
        fail "paste: standard output differs from line mode's"
    fi
}

# Both programs hide the box from drawing while they change it and repaint
# it once, which is most of a command's time under Wine (the themed scroll
# bar alone about 6 ms), so the game comes within a tenth or so of the
# floor. A box that draws as its control changes it pays that scroll bar
# at every scroll and append, three to six times the floor. The bound is
# far from both, with room for a busy machine: with two busy loops on each
# of its cores the game came to 0.7-1.4 times the floor.
BENCH_BOUND=2

# The figures go to standard error.
case_bench() {
    echo "benchmark: one health command, the box nearly empty and nearly full (median of 15 runs)"
    local figures=$work/bench_figures
    wine "$windows_build/karvosk_edit_floor.exe" </dev/null >/dev/null 2>"$figures.floor" ||
        fail "bench: the floor's window could not be made"
    wine "$windows_build/karvosk_box_bench.exe" </dev/null >/dev/null 2>"$figures.game" ||
        fail "bench: the window could not be made"
    cat "$figures.floor" "$figures.game"
    # The game's median over the floor's, the box nearly empty and nearly full.
    local ratios empty full
    ratios=$(awk '/box from .*median/ { for (i = 1; i < NF; ++i) if ($i == "median") value = $(i + 1)
                        if (FILENAME ~ /floor$/) floor[++f] = value; else game[++g] = value }
         END { if (f == 2 && g == 2) printf "%.2f %.2f\n", game[1] / floor[1], game[2] / floor[2] }' \
        "$figures.floor" "$figures.game")
    read -r empty full <<<"$ratios"
    if [ -z "$full" ]; then
        fail "bench: the figures of both programs are not all there"
        return
    fi
    echo "against the bare EDIT program: $empty with the box nearly empty, $full nearly full"
    local box ratio
    for box in "nearly empty:$empty" "nearly full:$full"; do
        ratio=${box##*:}
        if awk -v r="$ratio" -v bound="$BENCH_BOUND" 'BEGIN { exit !(r <= bound) }'; then
            pass "bench: ${box%:*}, $ratio times the floor, at most $BENCH_BOUND"
        else
            fail "bench: ${box%:*}, $ratio times the floor, more than $BENCH_BOUND"
        fi
    done
}

# --- what to run -----------------------------------------------------------

root=$(cd "$(dirname "$0")/../.." && pwd)
case "${1:-}" in
    --list)
        sed -n 's/^case_\([a-z0-9_]*\)() {$/\1/p' "$0"
        exit 0
        ;;
    --start | --stop)
        [ $# -eq 2 ] || { echo "usage: $0 $1 DIRECTORY" >&2; exit 2; }
        display=$2/display
        if [ "$1" = --start ]; then
            start_display
        else
            wineserver -k 2>/dev/null
            stop_display
        fi
        exit 0
        ;;
esac
[ $# -eq 5 ] && declare -F "case_$1" >/dev/null ||
    { echo "usage: $0 --list | --start DIRECTORY | --stop DIRECTORY | CASE DIRECTORY WINDOWS_BUILD LINUX_PROGRAM ZIP" >&2; exit 2; }
case_name=$1
display=$2/display
work=$2/$case_name
windows_build=$3
linux_program=$4
zip=$5

need wine
pid=$(cat "$display/xvfb.pid" 2>/dev/null)
[ -s "$display/number" ] && [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null ||
    skip_or_fail "no display: windows.display_start did not start Xvfb"
DISPLAY=:$(head -1 "$display/number")
export DISPLAY
rm -rf "$work"
mkdir -p "$work"
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

"case_$case_name"
if [ "$failures" -gt 0 ]; then
    echo "$case_name: $failures failed (files in $work)"
    exit 1
fi
echo "$case_name: passed (files in $work)"
