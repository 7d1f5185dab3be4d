#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# End-to-end tests of the terminal window. The game runs in a tmux pane of
# its own tmux server; keys go in with send-keys and the screen comes out
# with capture-pane, as a player would type and look.
#   tmux_e2e.sh PROGRAM CASE    runs one case, each a function case_CASE below
#   tmux_e2e.sh --list          names the cases, one a line (CMake makes each
#                               a test)
# Every wait polls the screen with a timeout; nothing relies on a pause
# being long enough. Whatever the outcome, a case ends the game and its tmux
# server, and removes the server's socket with its scratch folder. A case
# that is not done within its time limit (30 s, paste_memory 240 s, or
# $TMUX_E2E_LIMIT) fails, and cleans up as any failure does: it ends well
# within CTest's timeout, which would kill the script and leave the tmux
# server, a daemon, and the game running.
set -eu

. "$(dirname "$0")/../cases.sh"
program=$1
case_name=$2

command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }

work=$(mktemp -d)
# shellcheck disable=SC2034 # tmux_session.sh reads it
socket=$work/tmux
width=120
height=30

. "$(dirname "$0")/tmux_session.sh"
watchdog=
body=
cleanup() {
    # A case that stopped the tmux server lets it go on first, or no tmux
    # command would ever answer.
    [ -n "${stopped_server:-}" ] && kill -CONT "$stopped_server" 2>/dev/null
    [ -z "$watchdog" ] || kill "$watchdog" 2>/dev/null || true
    [ -z "$body" ] || kill "$body" 2>/dev/null || true
    [ -s "$work/pid" ] && end_game "$(cat "$work/pid")"
    tmux_ kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

case $case_name in
    paste_memory) limit=240 ;;
    *) limit=30 ;;
esac
limit=${TMUX_E2E_LIMIT:-$limit}
# The watchdog is a shell of its own, with none of this one's traps, whose
# streams are not the case's: killed at the end, even before it has begun,
# it leaves at most its sleep, which holds nothing open and then ends.
sh -c 'sleep "$1" && kill -USR1 "$2"' watchdog "$limit" $$ </dev/null >/dev/null 2>&1 &
watchdog=$!

# Box-drawing characters and the player's own letters come through as
# UTF-8 whatever locale the test runs in.
LC_ALL=C.UTF-8
export LC_ALL

fail() {
    echo "FAIL ($case_name): $*"
    [ -n "${stopped_server:-}" ] && kill -CONT "$stopped_server" 2>/dev/null
    echo "---- screen:"
    tmux_ capture-pane -p 2>/dev/null || true
    echo "----"
    exit 1
}
trap 'fail "not done within $limit s"' USR1

screen() {
    tmux_ capture-pane -p
}

# The screen's row (1 is the top), without the frame's edges.
screen_row() {
    screen | sed -n "$1p" | sed 's/^│//; s/[│░█]$//; s/ *$//'
}

input_line() {
    screen_row $((height - 1))
}

pane_flag() {
    tmux_ display -p "#{$1}"
}

# Waits until the screen shows TEXT, for at most ten seconds.
wait_for() {
    tries=0
    until screen | grep -qF -- "$1"; do
        tries=$((tries + 1))
        [ "$tries" -le 200 ] || fail "timed out waiting for: $1"
        sleep 0.05
    done
}

# True while the screen does not show TEXT.
screen_lacks() {
    ! screen | grep -qF -- "$1"
}

# Waits until COMMAND (a shell function or command) succeeds.
wait_until() {
    tries=0
    until "$@"; do
        tries=$((tries + 1))
        [ "$tries" -le 200 ] || fail "timed out waiting until: $*"
        sleep 0.05
    done
}

# Starts the game in a shell in the pane, with its standard output where
# the case says, and with $game_term as TERM and $game_streams (such as
# "2>&-") as further redirections, $game_prelude run before it and the
# shell run by $game_wrapper (such as "unshare -m") when a case sets them.
# The shell notes
# the terminal's modes before and after and the game's exit code, so a case
# can tell whether the terminal came back.
game_term=
game_streams=
game_prelude=
game_wrapper=
start_game() {
    stdout_to=${1:-}
    cat > "$work/run.sh" <<EOF
stty -g > "$work/modes.before"
${game_term:+TERM=$game_term; export TERM}
$game_prelude
sh -c 'echo \$\$ > "\$1"; exec "\$2"' sh "$work/pid" "$program" ${stdout_to:+> "$stdout_to"} $game_streams
echo "exit code \$?"
stty -g > "$work/modes.after"
echo "the shell is back"
# Keeps the pane, and what the terminal was left in, to be looked at.
exec sleep 600
EOF
    tmux_ new-session -d -x "$width" -y "$height" "$game_wrapper sh '$work/run.sh'"
    wait_for "Obvious exits: none"
}

game_pid() {
    cat "$work/pid"
}

# The game has ended with exit code 0 and left the terminal as it found it:
# its modes, the normal screen, the cursor shown, no mouse reporting.
expect_restored() {
    wait_for "the shell is back"
    screen | grep -qF "exit code 0" || fail "the game did not end with exit code 0"
    cmp -s "$work/modes.before" "$work/modes.after" || fail "the terminal's modes were not restored"
    [ "$(pane_flag alternate_on)" = 0 ] || fail "the alternate screen is still on"
    [ "$(pane_flag cursor_flag)" = 1 ] || fail "the cursor is still hidden"
    [ "$(pane_flag mouse_any_flag)" = 0 ] || fail "mouse reporting is still on"
    [ "$(pane_flag keypad_cursor_flag)" = 0 ] || fail "the keypad is still in application mode"
}

# The session's text on the restored screen, the closing prompt after it.
expect_session_then_prompt() {
    wait_for "Press Enter to quit..."
    restored=$(screen)
    intro=$(printf '%s\n' "$restored" | grep -nF "[Whistling Wind Tavern, Alcove]" | head -1 | cut -d: -f1)
    prompt=$(printf '%s\n' "$restored" | grep -nF "Press Enter to quit..." | head -1 | cut -d: -f1)
    [ -n "$intro" ] || fail "the session's output is not on the restored screen"
    [ "$intro" -lt "$prompt" ] || fail "the session's output is not above the closing prompt"
    printf '%s\n' "$restored" | grep -qF "Tab: scroll" && fail "the window is still on the screen"
    return 0
}

# The spawner's first attempt comes five seconds after the game starts, and
# most likely brings in a goblin, whose line moves every row after it. A
# case that counts rows runs as BODY, in a game of its own, and runs again
# in a new game should a goblin have come before it was done.
#   before_goblins BODY [ARGUMENTS]
before_goblins() {
    for _ in 1 2 3; do
        ("$@") &
        body=$!
        status=0
        wait "$body" || status=$?
        body=
        [ "$status" -ne 0 ] || return 0
        screen | grep -qF "wanders into the room." || exit "$status"
        echo "a goblin came before the rows were counted: again, in a new game"
        end_game "$(game_pid)"
        kill_server || fail "the tmux server did not go within 10 s"
    done
    fail "a goblin came every time"
}

input_is() {
    [ "$(input_line)" = "$1" ]
}

hint_shown() {
    screen | grep -qF "any other key: back to typing"
}

hint_gone() {
    ! hint_shown
}

case_window() {
    start_game
    screen_row 1 | grep -q "^ Karvosk " || fail "no title line"
    screen | grep -qF "│[Whistling Wind Tavern, Alcove]" || fail "no introduction in the output box"
    screen | grep -qF "│A large mahogany table sits in the center of the room.  Two dwarves are arguing about metals in the" ||
        fail "the introduction's first line is not as the game broke it"
    input_is "" || fail "the input line is not empty"
}

case_health() {
    start_game
    tmux_ send-keys -l "health"
    wait_until input_is "health"
    tmux_ send-keys Enter
    wait_for "You are full of energy."
    screen | grep -qF "│>health" || fail "the entered line was not echoed"
    screen | grep -qF "│You are slightly battered." || fail "no condition line"
    screen | grep -qF "│Your forehead is cut, your chest is torn apart" || fail "no injuries"
    wait_until input_is ""
    # Up brings the line back, Down returns to the new, empty one.
    tmux_ send-keys Up
    wait_until input_is "health"
    tmux_ send-keys Down
    wait_until input_is ""
}

# Tab takes the focus to the output box, which keeps its scroll keys; a
# character typed there is typed into the input box as the focus comes
# back, so Tab, health, Enter runs health.
case_focus() {
    start_game
    tmux_ send-keys Tab
    wait_until hint_shown
    tmux_ send-keys -l "health"
    wait_until hint_gone
    wait_until input_is "health"
    tmux_ send-keys Enter
    wait_for "You are full of energy."
    screen | grep -qF "│>health" || fail "the line was not entered whole"
    # Enter in the output box still takes the input line.
    tmux_ send-keys -l "y"
    wait_until input_is "y"
    tmux_ send-keys Tab
    wait_until hint_shown
    tmux_ send-keys Enter
    wait_for "│>y"
    wait_for "│What?"
}

# After a click in the output box, the letter typed there moves the focus
# back and is lost, as in the Windows window; the next ones reach the
# input line.
case_focus_click() {
    start_game
    tmux_ send-keys -H 1b 5b 3c 30 3b 31 30 3b 35 4d 1b 5b 3c 30 3b 31 30 3b 35 6d
    wait_until hint_shown
    tmux_ send-keys -l "health"
    wait_until hint_gone
    wait_until input_is "ealth"
    tmux_ send-keys Enter
    wait_for "│>ealth"
    wait_for "│What?"
}

case_scroll() {
    start_game
    for _ in 1 2 3 4 5 6; do
        tmux_ send-keys -l "health"
        tmux_ send-keys Enter
    done
    four_answers() {
        [ "$(screen | grep -c '>health')" -ge 4 ]
    }
    wait_until four_answers
    screen | grep -qF "│[Whistling Wind Tavern, Alcove]" && fail "the box did not follow its end"
    # Scrolling back keeps the focus in the output box, key after key.
    tmux_ send-keys Tab
    wait_until hint_shown
    tmux_ send-keys Home
    wait_for "│[Whistling Wind Tavern, Alcove]"
    tmux_ send-keys Down Down
    wait_until screen_lacks "│[Whistling Wind Tavern, Alcove]"
    hint_shown || fail "scrolling moved the focus"
    # New text brings the box back to its end; the letter that brings the
    # focus back, after Tab, is typed.
    tmux_ send-keys -l "look"
    wait_until hint_gone
    wait_until input_is "look"
    tmux_ send-keys Enter
    wait_for "│>look"
}

# The editing keys as a player presses them in the window.
case_editing_keys() {
    start_game
    tmux_ send-keys -l "look here"
    wait_until input_is "look here"
    tmux_ send-keys Left Left Left Left Left C-k
    wait_until input_is "look"
    tmux_ send-keys BSpace
    wait_until input_is "loo"
    tmux_ send-keys Left Left
    tmux_ send-keys -l "X"
    wait_until input_is "lXoo"
    tmux_ send-keys Right
    tmux_ send-keys -l "Y"
    wait_until input_is "lXoYo"
    tmux_ send-keys Enter
    wait_for "│>lXoYo"
}

# The position mark on the output box's lower frame: first-last/rows.
position_mark() {
    screen | sed -n "$((height - 3))p" | grep -o ' [0-9]*-[0-9]*/[0-9]* ' | tr -d ' '
}

mark_is() {
    [ "$(position_mark)" = "$1" ]
}

# Page Up and Page Down scroll the output box from the input box; End in
# the output box goes back to the end of the text.
case_paging_keys() {
    before_goblins paging_keys
}

paging_keys() {
    start_game
    for _ in 1 2 3 4 5; do
        tmux_ send-keys -l "health"
        tmux_ send-keys Enter
    done
    wait_until mark_is "11-34/34"
    tmux_ send-keys PPage
    wait_until mark_is "1-24/34"
    tmux_ send-keys NPage
    wait_until mark_is "11-34/34"
    tmux_ send-keys PPage Tab
    wait_until hint_shown
    wait_until mark_is "1-24/34"
    tmux_ send-keys End
    wait_until mark_is "11-34/34"
    hint_shown || fail "End moved the focus"
}

# The mouse as a terminal reports it (xterm's SGR form): the wheel scrolls
# the output box by three rows, a click puts the focus in the box clicked.
case_mouse() {
    before_goblins mouse
}

mouse() {
    start_game
    for _ in 1 2 3 4 5; do
        tmux_ send-keys -l "health"
        tmux_ send-keys Enter
    done
    wait_until mark_is "11-34/34"
    # The wheel turned up over the output box, at column 10, row 5.
    tmux_ send-keys -H 1b 5b 3c 36 34 3b 31 30 3b 35 4d
    wait_until mark_is "8-31/34"
    # A click in the output box, then one in the input box.
    tmux_ send-keys -H 1b 5b 3c 30 3b 31 30 3b 35 4d 1b 5b 3c 30 3b 31 30 3b 35 6d
    wait_until hint_shown
    tmux_ send-keys -H 1b 5b 3c 36 35 3b 31 30 3b 35 4d
    wait_until mark_is "11-34/34"
    tmux_ send-keys -H 1b 5b 3c 30 3b 31 30 3b 32 39 4d
    wait_until hint_gone
    tmux_ send-keys -l "look"
    wait_until input_is "look"
}

# A character of four bytes (an emoji, two columns wide) is typed, edited
# and entered whole.
case_emoji() {
    start_game "$work/stdout"
    tmux_ send-keys -l "a😀b"
    wait_until input_is "a😀b"
    tmux_ send-keys Left BSpace
    wait_until input_is "ab"
    tmux_ send-keys -l "😀"
    wait_until input_is "a😀b"
    tmux_ send-keys Enter
    wait_for "│>a😀b"
    wait_for "│What?"
    grep -qF ">a😀b" "$work/stdout" || fail "the line did not reach the game as typed"
}

case_input_limit() {
    width=40
    start_game
    # Three columns go to the frame and the cursor.
    tmux_ send-keys -l "$(printf '%050d' 0)"
    wait_until input_is "$(printf '%037d' 0)"
    tmux_ send-keys Enter
    wait_for "│>$(printf '%037d' 0)"
}

case_resize() {
    start_game
    tmux_ resize-window -x 60
    # The box wraps the game's 100-column lines at its own width, after a
    # blank, as an edit control does.
    wait_for "│A large mahogany table sits in the center of the room.  "
    screen | grep -qF "│Two dwarves are arguing about metals in the" || fail "the line was not wrapped at a blank"
    screen | sed 's/[^ -~]/#/g' | awk -v w=60 '{ if (length($0) > w) bad = 1 } END { exit bad }' ||
        fail "a row is wider than the terminal"
    # A line that fills its row exactly, up to the blank the game left at
    # its end, takes one row, not two.
    tmux_ send-keys -l "health"
    tmux_ send-keys Enter
    tmux_ resize-window -x 50
    wait_for "│your right hand is bruised and your left foot is"
    screen | grep -A1 -F "│your right hand is bruised and your left foot is" | tail -1 | grep -qF "│bleeding." ||
        fail "an empty row after a full one"
    tmux_ resize-window -x 120
    wait_for "│A large mahogany table sits in the center of the room.  Two dwarves are arguing about metals in the"
}

# The whole screen at a common size after the introduction and a health
# report, as on standard input; then, after four more, the scrollbar with
# its thumb at the end of the text: a solid thumb on a light trough, down
# the right side or, where the sides have given way at 100 columns, along
# the upper edge. The game's lines are never wrapped twice where the box
# can show its 100 columns.
#   at_size COLUMNS ROWS POSITION_MARK SCROLLBAR < SCREEN
at_size() {
    width=$1
    height=$2
    cat > "$work/expected"
    before_goblins sized_screen "$3" "$4"
}

sized_screen() {
    start_game
    tmux_ send-keys -l "health"
    tmux_ send-keys Enter
    wait_for "You are full of energy."
    wait_until input_is ""
    screen | sed 's/ *$//' > "$work/shown"
    if ! cmp -s "$work/expected" "$work/shown"; then
        diff -u "$work/expected" "$work/shown" || true
        fail "the screen at ${width}x$height is not as expected"
    fi
    for _ in 1 2 3 4; do
        tmux_ send-keys -l "health"
        tmux_ send-keys Enter
    done
    wait_for " $1 "
    if [ "$width" = 100 ]; then
        scrollbar=$(screen | sed -n 2p)
    else
        scrollbar=$(screen | sed -n "3,$((height - 4))p" | sed 's/.*\(.\)$/\1/' | tr -d '\n')
    fi
    [ "$scrollbar" = "$2" ] || fail "the scrollbar shows $scrollbar"
}

case_size_80x24() {
    at_size 80 24 24-41/41 ░░░░░░░░░░░███████ <<'EOF'
 Karvosk                                                 Tab: scroll  Esc: quit
┌──────────────────────────────────────────────────────────────────────────────┐
│[Whistling Wind Tavern, Alcove]                                               │
│A large mahogany table sits in the center of the room.  Two dwarves are       │
│arguing about metals in the                                                   │
│corner.  You notice a person shrouded in dark cloth, clearly not wanting to be│
│seen.                                                                         │
│Obvious exits: none                                                           │
│>health                                                                       │
│You are slightly battered.                                                    │
│You are full of energy.                                                       │
│Your forehead is cut, your chest is torn apart, your right hand is bruised and│
│your left foot is                                                             │
│bleeding.                                                                     │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
└──────────────────────────────────────────────────────────────────────────────┘
┌──────────────────────────────────────────────────────────────────────────────┐
│                                                                              │
└──────────────────────────────────────────────────────────────────────────────┘
EOF
}

case_size_100x30() {
    at_size 100 30 11-34/34 ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░██████████████████████████████████████████████████████████████████████ <<'EOF'
 Karvosk                                                                     Tab: scroll  Esc: quit
────────────────────────────────────────────────────────────────────────────────────────────────────
[Whistling Wind Tavern, Alcove]
A large mahogany table sits in the center of the room.  Two dwarves are arguing about metals in the
corner.  You notice a person shrouded in dark cloth, clearly not wanting to be seen.
Obvious exits: none
>health
You are slightly battered.
You are full of energy.
Your forehead is cut, your chest is torn apart, your right hand is bruised and your left foot is
bleeding.















────────────────────────────────────────────────────────────────────────────────────────────────────
────────────────────────────────────────────────────────────────────────────────────────────────────

────────────────────────────────────────────────────────────────────────────────────────────────────
EOF
}

case_size_101x30() {
    at_size 101 30 11-34/34 ░░░░░░░░████████████████ <<'EOF'
 Karvosk                                                                      Tab: scroll  Esc: quit
────────────────────────────────────────────────────────────────────────────────────────────────────┐
[Whistling Wind Tavern, Alcove]                                                                     │
A large mahogany table sits in the center of the room.  Two dwarves are arguing about metals in the │
corner.  You notice a person shrouded in dark cloth, clearly not wanting to be seen.                │
Obvious exits: none                                                                                 │
>health                                                                                             │
You are slightly battered.                                                                          │
You are full of energy.                                                                             │
Your forehead is cut, your chest is torn apart, your right hand is bruised and your left foot is    │
bleeding.                                                                                           │
                                                                                                    │
                                                                                                    │
                                                                                                    │
                                                                                                    │
                                                                                                    │
                                                                                                    │
                                                                                                    │
                                                                                                    │
                                                                                                    │
                                                                                                    │
                                                                                                    │
                                                                                                    │
                                                                                                    │
                                                                                                    │
                                                                                                    │
────────────────────────────────────────────────────────────────────────────────────────────────────┘
────────────────────────────────────────────────────────────────────────────────────────────────────┐
                                                                                                    │
────────────────────────────────────────────────────────────────────────────────────────────────────┘
EOF
}

case_size_102x30() {
    at_size 102 30 11-34/34 ░░░░░░░░████████████████ <<'EOF'
 Karvosk                                                                       Tab: scroll  Esc: quit
┌────────────────────────────────────────────────────────────────────────────────────────────────────┐
│[Whistling Wind Tavern, Alcove]                                                                     │
│A large mahogany table sits in the center of the room.  Two dwarves are arguing about metals in the │
│corner.  You notice a person shrouded in dark cloth, clearly not wanting to be seen.                │
│Obvious exits: none                                                                                 │
│>health                                                                                             │
│You are slightly battered.                                                                          │
│You are full of energy.                                                                             │
│Your forehead is cut, your chest is torn apart, your right hand is bruised and your left foot is    │
│bleeding.                                                                                           │
│                                                                                                    │
│                                                                                                    │
│                                                                                                    │
│                                                                                                    │
│                                                                                                    │
│                                                                                                    │
│                                                                                                    │
│                                                                                                    │
│                                                                                                    │
│                                                                                                    │
│                                                                                                    │
│                                                                                                    │
│                                                                                                    │
│                                                                                                    │
│                                                                                                    │
└────────────────────────────────────────────────────────────────────────────────────────────────────┘
┌────────────────────────────────────────────────────────────────────────────────────────────────────┐
│                                                                                                    │
└────────────────────────────────────────────────────────────────────────────────────────────────────┘
EOF
}

case_escape() {
    start_game
    tmux_ send-keys -l "look"
    tmux_ send-keys Enter
    wait_for "│>look"
    tmux_ send-keys Escape
    expect_session_then_prompt
    screen | grep -qF ">look" || fail "the entered line is missing from the session's output"
    tmux_ send-keys Enter
    expect_restored
    # The prompt ends the session's text, once.
    prompts=$(tmux_ capture-pane -p -S - | grep -cF "Press Enter to quit...")
    [ "$prompts" = 1 ] || fail "the closing prompt was shown $prompts times"
}

# Escape, quit, Ctrl-C, SIGINT and SIGTERM each close the window at once:
# the closing prompt shows within 100 ms, with no wait left over from the
# loop's idle, however the signal falls against the loop's wait. The time
# is taken where the pane's output passes by (pipe-pane), as it comes:
# polling the screen would add a tmux client's start-up each time round,
# tens of milliseconds on a busy machine.
case_prompt_at_once() {
    cat > "$work/prompt_watch.py" <<'PY'
import os, sys, time
seen_at = sys.argv[1]
open(seen_at + ".ready", "w").close()
seen = b""
while b"Press Enter to quit..." not in seen:
    piece = os.read(0, 65536)
    if not piece:
        sys.exit(0)
    seen = seen[-32:] + piece
with open(seen_at + ".new", "w") as out:
    out.write(str(time.time_ns()))
os.rename(seen_at + ".new", seen_at)
PY
    for way in Escape quit C-c INT TERM; do
        start_game
        key=$way
        if [ "$way" = quit ]; then
            tmux_ send-keys -l quit
            wait_until input_is quit
            key=Enter
        fi
        rm -f "$work/prompt_seen" "$work/prompt_seen.ready"
        tmux_ pipe-pane -o "exec python3 '$work/prompt_watch.py' '$work/prompt_seen'"
        wait_until test -e "$work/prompt_seen.ready"
        game=$(game_pid)
        before=$(date +%s%N)
        case $way in
            INT | TERM) kill "-$way" "$game" ;;
            *) tmux_ send-keys "$key" ;;
        esac
        until [ -s "$work/prompt_seen" ]; do
            [ $(($(date +%s%N) - before)) -le 5000000000 ] || fail "no closing prompt after $way"
            sleep 0.01
        done
        took=$((($(cat "$work/prompt_seen") - before) / 1000000))
        echo "$way: the closing prompt after $took ms"
        [ "$took" -le 100 ] || fail "the closing prompt came $took ms after $way"
        # Told to end from outside, the game does not wait for Enter.
        [ "$way" = TERM ] || tmux_ send-keys Enter
        expect_restored
        kill_server || fail "the tmux server did not go within 10 s"
    done
}

# A slow link parts the bytes of Left by 60 ms; with ESCDELAY=100 the
# window waits for the rest, and the cursor moves instead of the game
# ending as Escape ends it.
case_escape_delay() {
    game_prelude="ESCDELAY=100; export ESCDELAY"
    start_game
    tmux_ send-keys -l "look"
    wait_until input_is "look"
    tmux_ send-keys -H 1b
    sleep 0.06
    tmux_ send-keys -H 5b 44
    tmux_ send-keys -l "X"
    wait_until input_is "looXk"
    screen | grep -qF "Press Enter to quit..." && fail "the game ended"
    screen_row 1 | grep -q "^ Karvosk " || fail "the window is gone"
}

# The terminal hangs up (its tmux server goes, as a closed terminal window
# or a dropped ssh link goes) while the game waits for a key: the game ends
# at once with exit code 0, and writes its closing prompt to standard
# output, here a file. The game is told of the hangup by SIGHUP or, where
# that signal is ignored as nohup leaves it ($1 is "ignored"), by the
# terminal itself; there a SIGHUP sent before the hangup leaves the game
# playing. (nohup itself takes standard input off a terminal, so under it
# the game plays line mode.)
hang_up() {
    if [ "${1:-}" = ignored ]; then on_hangup="''"; else on_hangup=:; fi
    cat > "$work/run.sh" <<EOF
trap $on_hangup HUP
sh -c 'echo \$\$ > "\$1"; exec "\$2"' sh "$work/pid" "$program" > "$work/stdout"
echo "\$?" > "$work/exit"
EOF
    tmux_ new-session -d -x "$width" -y "$height" "sh '$work/run.sh'"
    wait_for "Obvious exits: none"
    game=$(game_pid)
    if [ "${1:-}" = ignored ]; then
        kill -HUP "$game"
        { tmux_ send-keys -l "health" && tmux_ send-keys Enter; } 2>/dev/null ||
            fail "the game ended on the SIGHUP it was to ignore"
        wait_for "│You are full of energy."
    fi
    tmux_ kill-server
    tries=0
    while kill -0 "$game" 2>/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -le 100 ] || fail "the game did not end within 5 s of the hangup"
        sleep 0.05
    done
    wait_until test -s "$work/exit"
    [ "$(cat "$work/exit")" = 0 ] || fail "the game ended with exit code $(cat "$work/exit")"
    [ "$(tail -c 23 "$work/stdout")" = "$(printf '\nPress Enter to quit...')" ] ||
        fail "standard output does not end with the closing prompt"
}

case_hangup() {
    hang_up
}

case_hangup_ignored() {
    hang_up ignored
}

case_ctrl_c() {
    start_game
    tmux_ send-keys C-c
    expect_session_then_prompt
    # Closing the window still waits at the prompt.
    [ -e "/proc/$(game_pid)" ] || fail "the game did not wait at the closing prompt"
    tmux_ send-keys Enter
    expect_restored
}

case_sigterm() {
    start_game
    tmux_ send-keys -l "hea"
    wait_until input_is "hea"
    kill -TERM "$(game_pid)"
    expect_session_then_prompt
    expect_restored
    # The prompt had no Enter: what the shell says next is on a line of its
    # own.
    screen | grep -qx "Press Enter to quit..." || fail "the shell wrote on the closing prompt's line"
}

case_redirect() {
    start_game "$work/stdout"
    # Standard output is another file: the mirror is written as it comes,
    # and the terminal only ever shows the window.
    wait_until grep -qF "Obvious exits: none" "$work/stdout"
    tmux_ send-keys -l "health"
    tmux_ send-keys Enter
    wait_until grep -qF "You are full of energy." "$work/stdout"
    tmux_ send-keys Escape
    wait_for "Press Enter to quit..."
    screen | grep -qF "Obvious exits: none" && fail "the session's output went to the terminal as well"
    tmux_ send-keys Enter
    expect_restored
    [ "$(tail -c 23 "$work/stdout")" = "$(printf '\nPress Enter to quit...')" ] ||
        fail "standard output does not end with the closing prompt"
}

case_paste_memory() {
    start_game
    start_rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$(game_pid)/status")
    # Twenty thousand commands pasted at once, and one more whose answer
    # shows that all of them have been taken.
    awk 'BEGIN { for (i = 0; i < 20000; i++) print "look"; print "health" }' > "$work/paste"
    tmux_ load-buffer "$work/paste"
    tmux_ paste-buffer
    # However long the paste takes, the screen moves on while the game takes
    # it in; a screen that stands still for twenty seconds says it stopped.
    still=0
    shown=
    until screen | grep -qF "You are full of energy."; do
        now_shown=$(screen)
        if [ "$now_shown" = "$shown" ]; then
            still=$((still + 1))
            [ "$still" -le 200 ] || fail "the game stopped taking the pasted commands"
        else
            still=0
            shown=$now_shown
        fi
        sleep 0.1
    done
    peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$(game_pid)/status")
    echo "memory: $start_rss kB at start, peak $peak kB, growth $((peak - start_rss)) kB"
    # Under the sanitizers their own bookkeeping grows instead; the figure
    # counts in the ordinary build, and the session's output is checked in both.
    if [ -z "${ASAN_OPTIONS:-}" ]; then
        [ $((peak - start_rss)) -lt 1024 ] || fail "memory grew by $((peak - start_rss)) kB"
    fi
    # The whole session's text still comes out at the end.
    tmux_ pipe-pane -o "cat > '$work/replay'"
    tmux_ send-keys Escape
    tries=0
    until grep -qF "Press Enter to quit..." "$work/replay" 2>/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -le 1200 ] || fail "the closing prompt did not come"
        sleep 0.1
    done
    looks=$(grep -c '^>look' "$work/replay" || true)
    [ "$looks" -eq 20000 ] || fail "the replay holds $looks of the 20000 commands"
    grep -qF "[Whistling Wind Tavern, Alcove]" "$work/replay" || fail "the replay lost its beginning"
    tmux_ send-keys Enter
    expect_restored
}

# A paste into a terminal that brackets it goes in as the Windows window's
# input box takes one: its first line, as much as the box shows, and no
# Enter; no byte in it acts as a key.
#   paste TEXT    pastes TEXT (printf's format) as the terminal brackets it
paste() {
    # shellcheck disable=SC2059 # the text is a format on purpose
    printf "$1" > "$work/pasted"
    tmux_ load-buffer "$work/pasted"
    tmux_ paste-buffer -p
}

entered_once() {
    [ "$(screen | grep -c "│>$1")" = 1 ] || fail "\">$1\" was not entered once"
}

case_paste() {
    game_term=tmux-256color
    start_game
    paste 'look\nhealth\n'
    wait_until input_is "look"
    tmux_ send-keys Enter
    wait_for "│>look"
    entered_once look
    screen_lacks "│>health" || fail "the paste's second line was entered"
    # An Escape at the paste's end or inside it ends nothing and takes no
    # key after it; a Tab, a control or a line break in it is no key.
    paste 'look\033'
    tmux_ send-keys -l "x"
    wait_until input_is "lookx"
    tmux_ send-keys C-u
    wait_until input_is ""
    paste 'lo\033ok\tat\003\r'
    tmux_ send-keys -l "x"
    wait_until input_is "lookatx"
    screen_lacks "Press Enter to quit..." || fail "a pasted byte ended the game"
    entered_once look
}

case_paste_cut_to_the_box() {
    width=40
    game_term=tmux-256color
    start_game
    # Three columns go to the frame and the cursor.
    paste "$(printf '%050d' 0)\nhealth\n"
    wait_until input_is "$(printf '%037d' 0)"
    tmux_ send-keys Enter
    wait_for "│>$(printf '%037d' 0)"
    screen_lacks "You are full of energy." || fail "the paste's second line was entered"
}

# A terminal that does not bracket a paste (screen's description says
# nothing of it) sends it as typed keys: every line is entered.
case_paste_unbracketed() {
    game_term=screen
    start_game
    paste 'look\nhealth\n'
    wait_for "You are full of energy."
    entered_once look
    entered_once health
}

# Bracketed paste is off whenever the terminal is the shell's: after the
# game, after a fatal signal, while the game is suspended; and on again
# once it is continued. The shell reads a pasted line: it must come
# without the brackets.
pasted_line_is_plain() {
    rm -f "$work/read"
    paste 'x\n'
    wait_until [ -s "$work/read" ]
    [ "$(cat "$work/read")" = x ] || fail "the paste came to the shell as: $(od -c "$work/read")"
}

hand_back_then_read() {
    cat > "$work/run.sh" <<EOF
ulimit -c 0
TERM=tmux-256color; export TERM
sh -c 'echo \$\$ > "\$1"; exec "\$2"' sh "$work/pid" "$program"
echo "exit code \$?"
IFS= read -r line; printf '%s' "\$line" > "$work/read"
echo "the shell is back"
exec sleep 600
EOF
    tmux_ new-session -d -x "$width" -y "$height" "sh '$work/run.sh'"
    wait_for "Obvious exits: none"
}

case_paste_off_at_the_end() {
    hand_back_then_read
    tmux_ send-keys Escape
    wait_for "Press Enter to quit..."
    tmux_ send-keys Enter
    wait_for "exit code 0"
    pasted_line_is_plain
}

case_paste_off_after_a_fatal_signal() {
    hand_back_then_read
    kill -QUIT "$(game_pid)"
    wait_for "exit code 131"
    pasted_line_is_plain
}

case_paste_off_while_suspended() {
    tmux_ new-session -d -x "$width" -y "$height" "env PS1='shell> ' TERM=tmux-256color sh -i"
    wait_for "shell>"
    tmux_ send-keys -l "sh -c 'echo \$\$ > \"\$1\"; exec \"\$2\"' sh '$work/pid' '$program'"
    tmux_ send-keys Enter
    wait_for "Obvious exits: none"
    tmux_ send-keys C-z
    game_stopped() {
        [ "$(cut -d' ' -f3 "/proc/$(game_pid)/stat")" = T ]
    }
    wait_until game_stopped
    wait_until screen_lacks "Tab: scroll"
    tmux_ send-keys -l "IFS= read -r line; printf '%s' \"\$line\" > '$work/read'"
    tmux_ send-keys Enter
    pasted_line_is_plain
    tmux_ send-keys -l "fg"
    tmux_ send-keys Enter
    wait_for "Tab: scroll"
    paste 'look\nhealth\n'
    wait_until input_is "look"
    screen_lacks "│>look" || fail "the paste was entered"
}

case_kp_enter() {
    start_game
    tmux_ send-keys -l "look"
    wait_until input_is "look"
    tmux_ send-keys KPEnter
    wait_for "│>look"
    wait_until input_is ""
}

case_alt_keys() {
    start_game
    tmux_ send-keys -l "look"
    tmux_ send-keys Enter
    wait_for "│>look"
    # Alt with a key is the window system's, not the game's: nothing
    # happens, and the line typed so far stays.
    tmux_ send-keys -l "hea"
    tmux_ send-keys M-b M-Enter M-BSpace M-Left
    tmux_ send-keys -l "lth"
    wait_until input_is "health"
    # Not even the focus moves: in the output box, Up after Alt+x still
    # scrolls, and the input line does not recall "look".
    tmux_ send-keys C-u Tab
    wait_until hint_shown
    tmux_ send-keys M-x Up Tab
    wait_until hint_gone
    input_is "" || fail "Alt+x moved the focus"
    # The keypad types its digits and signs.
    tmux_ send-keys KP1 KP+ KP2
    wait_until input_is "1+2"
}

# TERM names a terminal that sends other sequences for these keys (and
# vt100 draws its frames in letters here).
mismatched_keys() {
    game_term=$1
    start_game
    typed_is() {
        [ "$(screen | sed -n "$((height - 1))p" | sed 's/^[x│]//; s/ *[x│]$//')" = "$1" ]
    }
    tmux_ send-keys -l "loo"
    wait_until typed_is "loo"
    tmux_ send-keys Home End DC PPage NPage F5 IC
    tmux_ send-keys -l "k"
    wait_until typed_is "look"
    tmux_ send-keys Home DC
    wait_until typed_is "ook"
    tmux_ send-keys Enter
    wait_for ">ook"
}

case_mismatched_vt100() {
    mismatched_keys vt100
}

case_mismatched_xterm() {
    mismatched_keys xterm-256color
}

# The window plays with standard error or standard output closed.
closed_stream() {
    game_streams=$1
    start_game
    screen_row 1 | grep -q "^ Karvosk " || fail "no title line"
    tmux_ send-keys -l "look"
    tmux_ send-keys Enter
    wait_for "│>look"
    tmux_ send-keys Escape
    wait_for "Press Enter to quit..."
    tmux_ send-keys Enter
    expect_restored
}

case_closed_stderr() {
    closed_stream "2>&-"
}

case_closed_stdout() {
    closed_stream ">&-"
}

case_closed_stdin() {
    # Nothing to read: line mode, which ends at once and leaves the
    # terminal's modes alone.
    cat > "$work/run.sh" <<EOF
stty -g > "$work/modes.before"
"$program" <&-
echo "exit code \$?"
stty -g > "$work/modes.after"
echo "the shell is back"
exec sleep 600
EOF
    tmux_ new-session -d -x "$width" -y "$height" "sh '$work/run.sh'"
    wait_for "the shell is back"
    screen | grep -qF "Obvious exits: none" || fail "line mode did not play"
    cmp -s "$work/modes.before" "$work/modes.after" || fail "the terminal's modes changed"
}

case_suspend() {
    # A shell with job control, as a player has.
    tmux_ new-session -d -x "$width" -y "$height" "env PS1='shell> ' sh -i"
    wait_for "shell>"
    tmux_ send-keys -l "sh -c 'echo \$\$ > \"\$1\"; exec \"\$2\"' sh '$work/pid' '$program'"
    tmux_ send-keys Enter
    wait_for "Obvious exits: none"
    tmux_ send-keys -l "look"
    tmux_ send-keys C-z
    stopped() {
        [ "$(cut -d' ' -f3 "/proc/$(game_pid)/stat")" = T ]
    }
    wait_until stopped
    wait_until screen_lacks "Tab: scroll"
    [ "$(pane_flag alternate_on)" = 0 ] || fail "the terminal was not handed back"
    tmux_ send-keys -l "fg"
    tmux_ send-keys Enter
    wait_for "Tab: scroll"
    wait_for "│[Whistling Wind Tavern, Alcove]"
    wait_until input_is "look"
    tmux_ send-keys Enter
    wait_for "│>look"
}

case_ctrl_l() {
    start_game
    printf 'STRAY TEXT' > "$(pane_flag pane_tty)"
    wait_for "STRAY TEXT"
    tmux_ send-keys C-l
    wait_until screen_lacks "STRAY TEXT"
    screen | grep -qF "│[Whistling Wind Tavern, Alcove]" || fail "the window was not drawn again"
}

case_invalid_utf8() {
    start_game "$work/stdout"
    tmux_ send-keys -H 61 ff 62 63 64 65 66 0d
    wait_for "│What?"
    # The box shows the byte as its Latin-1 letter; the game got it as typed.
    screen | grep -qF "│>aÿbcdef" || fail "the entered line is not shown whole"
    grep -q "$(printf '>a\377bcdef\r')" "$work/stdout" || fail "the line did not reach the game as typed"
}

case_title() {
    game_term=xterm-256color
    start_game
    titled() {
        [ "$(pane_flag pane_title)" = Karvosk ]
    }
    wait_until titled
    tmux_ send-keys Escape
    wait_for "Press Enter to quit..."
    tmux_ send-keys Enter
    expect_restored
    [ "$(pane_flag pane_title)" != Karvosk ] || fail "the title was not put back"
}

case_title_left_alone() {
    start_game
    [ "$(pane_flag pane_title)" != Karvosk ] || fail "the title was set where it cannot be put back"
}

case_no_alternate_screen() {
    game_term=linux
    start_game
    tmux_ send-keys Escape
    wait_for "Press Enter to quit..."
    # The window stays; the session's text starts on a line of its own
    # below its last frame row.
    intro=$(screen | grep -nF "[Whistling Wind Tavern, Alcove]" | tail -1 | cut -d: -f1)
    screen | sed -n "${intro}p" | grep -q "^\[Whistling Wind Tavern, Alcove\]$" ||
        fail "the text does not start on a clean line"
    screen | sed -n "$((intro - 1))p" | grep -q "^└─*┘$" || fail "the window's last row was overwritten"
    tmux_ send-keys Enter
    wait_for "the shell is back"
}

case_too_small() {
    start_game
    tmux_ resize-window -x 70 -y 6
    wait_for "(the terminal is too small: it needs 10 columns and 7 rows)"
    tmux_ resize-window -x "$width" -y "$height"
    wait_for "│[Whistling Wind Tavern, Alcove]"
}

case_word_keys() {
    start_game
    tmux_ send-keys -l "take the lamp"
    wait_until input_is "take the lamp"
    # By word, as the Windows edit control moves; Ctrl-W deletes the word
    # before the cursor.
    tmux_ send-keys C-Left C-Left C-w
    wait_until input_is "the lamp"
    tmux_ send-keys C-Right
    tmux_ send-keys -l "X"
    wait_until input_is "the Xlamp"
}

case_kept_output_lost() {
    # The scratch file cannot grow past 512 bytes, and the signal that
    # would say so is ignored: the first piece written to it is cut short,
    # and every piece after it fails. The limit is the soft one, lifted
    # before the game ends, so that what the game writes as it exits (a
    # coverage profile) is written in full.
    game_prelude="ulimit -S -f 1; trap '' XFSZ"
    start_game
    awk 'BEGIN { for (i = 0; i < 300; i++) print "look"; print "health" }' > "$work/paste"
    tmux_ load-buffer "$work/paste"
    tmux_ paste-buffer
    wait_for "You are full of energy."
    tmux_ send-keys Escape
    wait_for "Press Enter to quit..."
    prlimit --pid "$(game_pid)" --fsize=unlimited:
    # Said once, in the game's own framed report, where the text went
    # missing; at the end, how much is missing; and at the place itself,
    # on a line of its own.
    tmux_ capture-pane -p -S - > "$work/restored"
    [ "$(grep -cF "Description:  Failed to keep the game's text for standard output." "$work/restored")" = 1 ] ||
        fail "the failed write was not reported once"
    grep -q "^karvosk: [0-9]* bytes of the game's text could not be kept" "$work/restored" ||
        fail "the replay does not say how much was lost"
    # The first 512 bytes were kept; the mark and the report come where
    # the text went missing, before the text kept after it.
    mark=$(grep -n "^karvosk: [0-9]* bytes of the game's text are missing here" "$work/restored" | head -1 | cut -d: -f1)
    [ -n "$mark" ] || fail "the replay does not mark where the text is missing"
    report=$(grep -nF "Description:  Failed to keep" "$work/restored" | cut -d: -f1)
    kept_after=$(sed -n "$mark,\$p" "$work/restored" | grep -nF ">look" | head -1 | cut -d: -f1)
    [ "$(sed -n "1,${mark}p" "$work/restored" | grep -cF ">look")" -ge 1 ] || fail "the text before the loss is missing"
    [ "$report" -gt "$mark" ] || fail "the report comes before the text went missing"
    [ "$report" -lt $((mark + kept_after)) ] || fail "the report comes after the text kept after the loss"
    tmux_ send-keys Enter
    expect_restored
}

# Two failure reports at two places in the session's text: the output box
# out of memory early on (the game's address space held at the size it
# started with), the kept text's file out of room after its first piece (a
# file size limit of 512 bytes, as in kept_output_lost). The replay shows
# each once, in its place. Skipped under the sanitizers, whose own memory
# the limit would take.
case_reports_in_place() {
    [ -z "${ASAN_OPTIONS:-}" ] || { echo "not under the sanitizers"; exit 77; }
    game_prelude="ulimit -S -f 1; trap '' XFSZ"
    start_game
    game=$(game_pid)
    prlimit --pid "$game" --as=$(($(awk '/^VmSize/ { print $2 }' "/proc/$game/status") * 1024)):
    awk 'BEGIN { for (i = 0; i < 400; i++) print "look" }' > "$work/paste"
    tmux_ load-buffer "$work/paste"
    tmux_ paste-buffer
    # The box shows no more once it cannot grow; standard error, captured
    # while the window is up, says when both have failed.
    both_reported() {
        [ "$(grep -c "Description:" "/proc/$game/fd/2")" -ge 2 ]
    }
    wait_until both_reported
    prlimit --pid "$game" --as=unlimited:
    tmux_ send-keys Escape
    wait_for "Press Enter to quit..."
    prlimit --pid "$game" --fsize=unlimited:
    tmux_ capture-pane -p -S - > "$work/restored"
    for report in "Failed to allocate memory for the output box's text." \
        "Failed to keep the game's text for standard output."; do
        shown=$(grep -cF "Description:  $report" "$work/restored")
        [ "$shown" = 1 ] || fail "\"$report\" was shown $shown times"
    done
    tmux_ send-keys Enter
    expect_restored
}

case_stdout_gone() {
    # Standard output is a pipe whose reader leaves after one byte: the
    # mirror stops, the game plays on, and the prompt still shows.
    game_streams="| head -c 1 > /dev/null"
    start_game
    tmux_ send-keys -l "health"
    tmux_ send-keys Enter
    wait_for "│You are full of energy."
    tmux_ send-keys -l "look"
    tmux_ send-keys Enter
    wait_for "│>look"
    tmux_ send-keys Escape
    wait_for "Press Enter to quit..."
    tmux_ send-keys Enter
    expect_restored
}

# Pastes COUNT "look" commands and a "health", and waits until the window
# answers the last one, for at most thirty seconds.
paste_looks() {
    awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) print "look"; print "health" }' > "$work/paste"
    tmux_ load-buffer "$work/paste"
    tmux_ paste-buffer
    tries=0
    until screen | grep -qF "│You are full of energy."; do
        tries=$((tries + 1))
        [ "$tries" -le 300 ] || fail "the window did not answer the pasted commands"
        sleep 0.1
    done
}

# Waits at most ten seconds for process $1 to end; fails with $2 if not.
wait_gone() {
    tries=0
    while kill -0 "$1" 2>/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -le 200 ] || fail "$2"
        sleep 0.05
    done
}

# Starts the game with its standard output a pipe into READER (a shell
# command), as start_game does; the game's own exit code goes to
# $work/exit, since a pipeline's is its reader's.
start_piped_game() {
    cat > "$work/run.sh" <<EOF
stty -g > "$work/modes.before"
{ sh -c 'echo \$\$ > "\$1"; exec "\$2"' sh "$work/pid" "$program"; echo \$? > "$work/exit"; } | $1
echo "exit code \$(cat "$work/exit")"
stty -g > "$work/modes.after"
echo "the shell is back"
exec sleep 600
EOF
    tmux_ new-session -d -x "$width" -y "$height" "sh '$work/run.sh'"
    wait_for "Obvious exits: none"
}

# The terminal as a player finds it while the game waits at its closing
# prompt: its own modes, the normal screen, the cursor, no mouse, no keypad.
expect_given_back() {
    [ "$(pane_flag alternate_on)" = 0 ] || fail "the alternate screen is still on"
    [ "$(pane_flag cursor_flag)" = 1 ] || fail "the cursor is still hidden"
    [ "$(pane_flag mouse_any_flag)" = 0 ] || fail "mouse reporting is still on"
    [ "$(pane_flag keypad_cursor_flag)" = 0 ] || fail "the keypad is still in application mode"
    [ "$(stty -g < "$(pane_flag pane_tty)")" = "$(cat "$work/modes.before")" ] ||
        fail "the terminal's modes were not given back"
}

case_stdout_unread() {
    # Standard output is a pipe that nobody reads: the window plays on
    # however much the pipe cannot take, and Escape gives the terminal back.
    start_piped_game "sh -c 'echo \$\$ > \"$work/reader\"; exec sleep 600'"
    paste_looks 2000
    tmux_ send-keys Escape
    wait_for "Press Enter to quit..."
    expect_given_back
    tmux_ send-keys Enter
    # The game now waits for a reader that may yet come; a signal ends that
    # wait at once.
    kill -TERM "$(game_pid)"
    wait_gone "$(game_pid)" "SIGTERM did not end the game"
    [ "$(cat "$work/exit")" = 0 ] || fail "the game did not end with exit code 0"
    wait_for "bytes of the game's text were never read from standard output"
    kill "$(cat "$work/reader")"
    expect_restored
}

case_stdout_late_reader() {
    # The pipe's reader starts only once the commands are answered: the
    # window played on meanwhile, and the reader gets every byte, in order.
    start_piped_game "sh -c 'until [ -e \"$work/gate\" ]; do sleep 0.05; done; exec cat > \"$work/stdout\"'"
    paste_looks 2000
    : > "$work/gate"
    # The reader has it all while the window still waits for keys.
    wait_until grep -qF ">health" "$work/stdout"
    tmux_ send-keys Escape
    wait_for "Press Enter to quit..."
    tmux_ send-keys Enter
    expect_restored
    looks=$(grep -c '^>look' "$work/stdout" || true)
    [ "$looks" -eq 2000 ] || fail "the reader got $looks of the 2000 commands"
    head -1 "$work/stdout" | grep -qF "[Whistling Wind Tavern, Alcove]" || fail "the reader missed the beginning"
    grep -qF ">health" "$work/stdout" || fail "the reader missed the last command"
    [ "$(tail -c 23 "$work/stdout")" = "$(printf '\nPress Enter to quit...')" ] ||
        fail "standard output does not end with the closing prompt"
}

# The pipe's reader starts reading only once the pipe is full and the game
# has far more for it (2000 answers), and the game answers a command
# meanwhile: once the reader reads, that answer reaches it within 2 s, while
# the window waits for keys, not a pipe's worth at each of the window's idle
# turns (every 5 s) or at the end.
case_stdout_slow_reader() {
    start_piped_game "sh -c 'until [ -e \"$work/gate\" ]; do sleep 0.05; done; exec cat > \"$work/stdout\"'"
    paste_looks 2000
    tmux_ send-keys -l "inventory"
    tmux_ send-keys Enter
    wait_for "│You are holding a pair of moccassin boots"
    before=$(date +%s%N)
    : > "$work/gate"
    until grep -qF "You are holding a pair of moccassin boots" "$work/stdout" 2>/dev/null; do
        [ $(($(date +%s%N) - before)) -le 2000000000 ] ||
            fail "the reader had $(wc -c < "$work/stdout") bytes, not the answer, 2 s after it began to read"
        sleep 0.05
    done
    echo "the answer reached the reader $((($(date +%s%N) - before) / 1000000)) ms after it began to read"
    screen | grep -qF "Press Enter to quit..." && fail "the game did not wait for keys"
    tmux_ send-keys Escape
    wait_for "Press Enter to quit..."
    tmux_ send-keys Enter
    expect_restored
}

case_fatal_signal() {
    # After the game, the shell reads what is left in the terminal's input,
    # as the player's shell would.
    cat > "$work/run.sh" <<EOF
ulimit -c 0
stty -g > "$work/modes.before"
sh -c 'echo \$\$ > "\$1"; exec "\$2"' sh "$work/pid" "$program"
echo "exit code \$?"
stty -g > "$work/modes.after"
timeout --foreground 1 head -n 1 > "$work/left"
echo "the shell is back"
exec sleep 600
EOF
    tmux_ new-session -d -x "$width" -y "$height" "sh '$work/run.sh'"
    wait_for "Obvious exits: none"
    # Keys typed while the game reads nothing wait in the terminal; the
    # signal that ends the game must throw them away, not leave them to the
    # shell.
    kill -STOP "$(game_pid)"
    tmux_ send-keys -l "touch typed"
    tmux_ send-keys C-j
    kill -QUIT "$(game_pid)"
    kill -CONT "$(game_pid)"
    wait_for "the shell is back"
    screen | grep -qF "exit code 131" || fail "the game did not end by its signal"
    cmp -s "$work/modes.before" "$work/modes.after" || fail "the terminal's modes were not restored"
    [ "$(pane_flag alternate_on)" = 0 ] || fail "the alternate screen is still on"
    [ "$(pane_flag cursor_flag)" = 1 ] || fail "the cursor is still hidden"
    [ "$(pane_flag mouse_any_flag)" = 0 ] || fail "mouse reporting is still on"
    [ "$(pane_flag keypad_cursor_flag)" = 0 ] || fail "the keypad is still in application mode"
    screen | grep -qF "[Whistling Wind Tavern, Alcove]" || fail "the session's text was not shown"
    [ ! -s "$work/left" ] || fail "the keys typed for the game were left to the shell: $(cat "$work/left")"
}

# True once the terminal $1 is back in canonical mode, as the game leaves
# it when it closes the window (stty asks the terminal itself, which
# answers with its tmux server stopped).
modes_given_back() {
    stty -F "$1" -a | tr ' ;' '\n\n' | grep -qx icanon
}

# SIGNAL comes while the session's text is shown at the end to a terminal
# that reads nothing (its tmux server stopped): the game ends at once, and
# the terminal is its own again.
replay_cut_short() {
    start_game
    paste_looks 1000
    stopped_server=$(tmux_ display -p '#{pid}')
    pane_tty=$(tmux_ display -p '#{pane_tty}')
    tmux_ send-keys Escape
    kill -STOP "$stopped_server"
    # The signal must come once the game has taken the Escape, or it would
    # be the one that closes the window: the window is closed when the
    # terminal's modes are given back.
    wait_until modes_given_back "$pane_tty"
    # Time for the replay to fill what the terminal can hold; were it not
    # yet stuck, the game would have to end all the same.
    sleep 1
    kill "-$1" "$(game_pid)"
    wait_gone "$(game_pid)" "SIG$1 did not end the replay"
    kill -CONT "$stopped_server"
    stopped_server=
    expect_restored
}

case_replay_sigterm() {
    replay_cut_short TERM
}

case_replay_sighup() {
    replay_cut_short HUP
}

case_replay_sigint() {
    replay_cut_short INT
}

# The scratch folder is a tmpfs of 64 KiB of its own, in a mount namespace
# of the game's, filled up first when $1 says "full". Skips where no mount
# namespace can be made (not root).
small_tmpdir() {
    mkdir "$work/tmp"
    unshare -m sh -c "mount -t tmpfs -o size=64k tmpfs '$work/tmp'" 2>/dev/null ||
        { echo "no mount namespace for a tmpfs of its own"; exit 77; }
    game_wrapper="unshare -m"
    game_prelude="mount -t tmpfs -o size=64k tmpfs '$work/tmp'; TMPDIR='$work/tmp'; export TMPDIR"
    [ "${1:-}" = full ] && game_prelude="$game_prelude; cat /dev/zero > '$work/tmp/fill' 2>/dev/null"
    [ -n "${2:-}" ] && game_prelude="$game_prelude; $2"
    start_game
    paste_looks 2000
    tmux_ send-keys Escape
    wait_for "Press Enter to quit..."
    tmux_ capture-pane -p -S - -E - > "$work/restored"
    # The failure's report is kept all the same, and said once.
    [ "$(grep -cF "Description:  Failed to keep the game's text" "$work/restored")" = 1 ] ||
        fail "the failed write was not reported once"
    # Where text is missing, a line of its own says so.
    grep -q "^karvosk: .* bytes of the game's text are missing here" "$work/restored" ||
        fail "the replay does not mark where text is missing"
    tmux_ send-keys Enter
    expect_restored
}

case_tmpdir_small() {
    small_tmpdir
}

case_tmpdir_full() {
    small_tmpdir full
}

# The same with memfd_create refused (KARVOSK_NO_MEMFD names the library
# that refuses it): standard error's reports have neither a memfd nor room
# in $TMPDIR, and are kept all the same.
case_tmpdir_full_no_memfd() {
    [ -n "${KARVOSK_NO_MEMFD:-}" ] || { echo "KARVOSK_NO_MEMFD is not set"; exit 77; }
    small_tmpdir full "LD_PRELOAD='$KARVOSK_NO_MEMFD'; export LD_PRELOAD; ASAN_OPTIONS=\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}verify_asan_link_order=0; export ASAN_OPTIONS"
}

"case_$case_name"
echo "ok ($case_name)"
