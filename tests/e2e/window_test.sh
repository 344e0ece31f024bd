#!/usr/bin/env bash
# The real window on a real X server: its caption and fixed size, a screenshot, and the refusal of a
# second instance, which leaves the first one running; a lock file left behind stops nobody.
source "$(dirname "$0")/lib.sh"
KIRLET=$1

e2e_start
work=$E2E_TMP/texts
mkdir -p "$work/archive"
printf '\x8f\xe0\xa8\xa2\xa5\xe2\r\n' > "$work/LETTER.TXT"
printf 'notes\r\n' > "$work/notes.txt"

# What a crash or an older version may have left: it is no live instance.
printf 'garbage\n' > "$XDG_RUNTIME_DIR/kirlet.lock"
e2e_start_kirlet "$work"
first=$KIRLET_PID
window=$(e2e_window "$KIRLET_CAPTION") || e2e_fail "the main window did not appear"
[[ $(e2e_size "$window") == 525x418 ]] || e2e_fail "window is $(e2e_size "$window"), not 525x418"

# A fixed window keeps its size whatever the window manager is asked.
xdotool windowsize "$window" 700 600
sleep 1
[[ $(e2e_size "$window") == 525x418 ]] || e2e_fail "window could be resized to $(e2e_size "$window")"
e2e_screenshot window

# A second instance says so and ends; the first one goes on.
e2e_start_kirlet "$work"
second=$KIRLET_PID
box=$(e2e_window '^kirlet$') || e2e_fail "the second instance showed no box"
xdotool getwindowname "$box" | grep -qx 'kirlet' || e2e_fail "box caption is not kirlet"
e2e_screenshot second-instance
e2e_key "$box" Return
status=0
wait "$second" || status=$?
[[ $status -eq 0 ]] || e2e_fail "the second instance ended with $status"
kill -0 "$first" 2> /dev/null || e2e_fail "the first instance is gone"
e2e_window "$KIRLET_CAPTION" 2 > /dev/null || e2e_fail "the first window is gone"
[[ $(xdotool search --onlyvisible --name "$KIRLET_CAPTION" | wc -l) -eq 1 ]] || e2e_fail "more than one main window"
e2e_log "ok"
