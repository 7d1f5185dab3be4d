# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT
# shellcheck shell=sh
# Shared by the terminal window's test scripts, which source it after
# setting $work (a scratch folder) and $socket (the socket of their own tmux
# server, a path inside $work, so that it goes with the folder: tmux leaves
# its socket behind when its server is killed).

tmux_() {
    # shellcheck disable=SC2154 # set by the script that sources this one
    tmux -S "$socket" -f /dev/null "$@"
}

# Ends the tmux server and waits until it has gone: kill-server returns
# while the server is still going down, and a session started meanwhile
# reaches the server that is exiting ("server exited unexpectedly").
kill_server() {
    server=$(tmux_ display -p '#{pid}' 2>/dev/null) || server=
    tmux_ kill-server 2>/dev/null || true
    [ -n "$server" ] || return 0
    tries=0
    # Gone, or a zombie nobody has reaped yet (its state follows its name,
    # "(tmux: server)").
    while [ -e "/proc/$server" ] && [ "$(sed 's/.*) //; s/ .*//' "/proc/$server/stat" 2>/dev/null)" != Z ]; do
        tries=$((tries + 1))
        [ "$tries" -le 200 ] || return 1
        sleep 0.05
    done
}

# Ends a game still running in process $1 as a player ends it, before its
# tmux server goes: a hangup that comes while the program exits stops a
# sanitizer's leak check halfway, and the program then spins for ever. A
# game that does not end within ten seconds, or is stopped, is killed.
end_game() {
    [ -n "$1" ] && kill -0 "$1" 2>/dev/null || return 0
    # A stopped game (suspended, say) cannot take the keys.
    if [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" = T ]; then
        kill -KILL "$1" 2>/dev/null || true
        return 0
    fi
    if tmux_ send-keys Escape 2>/dev/null; then
        tries=0
        until tmux_ capture-pane -p 2>/dev/null | grep -qF "Press Enter to quit..."; do
            tries=$((tries + 1))
            [ "$tries" -le 200 ] || break
            sleep 0.05
        done
        tmux_ send-keys Enter 2>/dev/null || true
    fi
    tries=0
    while kill -0 "$1" 2>/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -le 200 ] || { kill -KILL "$1" 2>/dev/null || true; return 0; }
        sleep 0.05
    done
}
