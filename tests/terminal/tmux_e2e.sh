#!/bin/sh
# End-to-end tests of the terminal window. The game runs in a tmux pane of
# its own tmux server; keys go in with send-keys and the screen comes out
# with capture-pane, as a player would type and look.
#   tmux_e2e.sh PROGRAM CASE
# Every wait polls the screen with a timeout; nothing relies on a pause
# being long enough.
set -eu

program=$1
case_name=$2

command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }

work=$(mktemp -d)
socket="karvosk-test-$case_name-$$"
width=120
height=30

. "$(dirname "$0")/tmux_session.sh"
cleanup() {
    [ -s "$work/pid" ] && end_game "$(cat "$work/pid")"
    tmux_ kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Box-drawing characters and the player's own letters come through as
# UTF-8 whatever locale the test runs in.
LC_ALL=C.UTF-8
export LC_ALL

fail() {
    echo "FAIL ($case_name): $*"
    echo "---- screen:"
    tmux_ capture-pane -p 2>/dev/null || true
    echo "----"
    exit 1
}

screen() {
    tmux_ capture-pane -p
}

# The screen's row (1 is the top), without the frame's edges.
screen_row() {
    screen | sed -n "$1p" | sed 's/^│//; s/[│▒▮█]$//; s/ *$//'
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
# the case says. The shell notes the terminal's modes before and after and
# the game's exit code, so a case can tell whether the terminal came back.
start_game() {
    stdout_to=${1:-}
    cat > "$work/run.sh" <<EOF
stty -g > "$work/modes.before"
sh -c 'echo \$\$ > "\$1"; exec "\$2"' sh "$work/pid" "$program" ${stdout_to:+> "$stdout_to"}
echo "exit code \$?"
stty -g > "$work/modes.after"
echo "the shell is back"
# Keeps the pane, and what the terminal was left in, to be looked at.
exec sleep 600
EOF
    tmux_ new-session -d -x "$width" -y "$height" "sh '$work/run.sh'"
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
expect_transcript_then_prompt() {
    wait_for "Press Enter to quit..."
    restored=$(screen)
    intro=$(printf '%s\n' "$restored" | grep -nF "[Whistling Wind Tavern, Alcove]" | head -1 | cut -d: -f1)
    prompt=$(printf '%s\n' "$restored" | grep -nF "Press Enter to quit..." | head -1 | cut -d: -f1)
    [ -n "$intro" ] || fail "the transcript is not on the restored screen"
    [ "$intro" -lt "$prompt" ] || fail "the transcript is not above the closing prompt"
    printf '%s\n' "$restored" | grep -qF "Tab: scroll" && fail "the window is still on the screen"
    return 0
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

case $case_name in
window)
    start_game
    screen_row 1 | grep -q "^ Karvosk " || fail "no title line"
    screen | grep -qF "│[Whistling Wind Tavern, Alcove]" || fail "no introduction in the output box"
    screen | grep -qF "│A large mahogany table sits in the center of the room.  Two dwarves are arguing about metals in the" ||
        fail "the introduction's first line is not as the game broke it"
    input_is "" || fail "the input line is not empty"
    ;;

health)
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
    ;;

focus)
    start_game
    tmux_ send-keys Tab
    wait_until hint_shown
    # The letter typed in the output box moves the focus back and is lost;
    # the next one reaches the input line.
    tmux_ send-keys x
    wait_until hint_gone
    tmux_ send-keys y
    wait_until input_is "y"
    # Enter in the output box still takes the input line.
    tmux_ send-keys Tab
    wait_until hint_shown
    tmux_ send-keys Enter
    wait_for "│>y"
    wait_for "│What?"
    ;;

scroll)
    start_game
    for _ in 1 2 3 4 5 6; do
        tmux_ send-keys -l "health"
        tmux_ send-keys Enter
    done
    wait_until sh -c "[ \$(tmux -L '$socket' capture-pane -p | grep -c '>health') -ge 4 ]"
    screen | grep -qF "│[Whistling Wind Tavern, Alcove]" && fail "the box did not follow its end"
    # Scrolling back keeps the focus in the output box, key after key.
    tmux_ send-keys Tab
    wait_until hint_shown
    tmux_ send-keys Home
    wait_for "│[Whistling Wind Tavern, Alcove]"
    tmux_ send-keys Down Down
    wait_until sh -c "! tmux -L '$socket' capture-pane -p | grep -qF '│[Whistling Wind Tavern, Alcove]'"
    hint_shown || fail "scrolling moved the focus"
    # New text brings the box back to its end.
    tmux_ send-keys a
    wait_until hint_gone
    tmux_ send-keys -l "look"
    tmux_ send-keys Enter
    wait_for "│>look"
    ;;

input_limit)
    width=40
    start_game
    # Three columns go to the frame and the cursor.
    tmux_ send-keys -l "$(printf '%050d' 0)"
    wait_until input_is "$(printf '%037d' 0)"
    tmux_ send-keys Enter
    wait_for "│>$(printf '%037d' 0)"
    ;;

resize)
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
    ;;

escape)
    start_game
    tmux_ send-keys -l "look"
    tmux_ send-keys Enter
    wait_for "│>look"
    tmux_ send-keys Escape
    expect_transcript_then_prompt
    screen | grep -qF ">look" || fail "the entered line is missing from the transcript"
    tmux_ send-keys Enter
    expect_restored
    ;;

ctrl_c)
    start_game
    tmux_ send-keys C-c
    expect_transcript_then_prompt
    # Closing the window still waits at the prompt.
    [ -e "/proc/$(game_pid)" ] || fail "the game did not wait at the closing prompt"
    tmux_ send-keys Enter
    expect_restored
    ;;

sigterm)
    start_game
    tmux_ send-keys -l "hea"
    wait_until input_is "hea"
    kill -TERM "$(game_pid)"
    expect_transcript_then_prompt
    expect_restored
    ;;

redirect)
    start_game "$work/stdout"
    # Standard output is another file: the mirror is written as it comes,
    # and the terminal only ever shows the window.
    wait_until grep -qF "Obvious exits: none" "$work/stdout"
    tmux_ send-keys -l "health"
    tmux_ send-keys Enter
    wait_until grep -qF "You are full of energy." "$work/stdout"
    tmux_ send-keys Escape
    wait_for "Press Enter to quit..."
    screen | grep -qF "Obvious exits: none" && fail "the transcript went to the terminal as well"
    tmux_ send-keys Enter
    expect_restored
    [ "$(tail -c 23 "$work/stdout")" = "$(printf '\nPress Enter to quit...')" ] ||
        fail "standard output does not end with the closing prompt"
    ;;

*)
    echo "unknown case: $case_name"
    exit 2
    ;;
esac
echo "ok ($case_name)"
