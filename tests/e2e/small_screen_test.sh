#!/usr/bin/env bash
# On a screen smaller than the window at its designed place, the window moves to stay on it: its
# frame whole within the screen, its title bar in reach.
source "$(dirname "$0")/lib.sh"
KIRLET=$1
E2E_SCREEN=600x420
e2e_start
work=$E2E_TMP/texts
mkdir -p "$work"
e2e_start_kirlet "$work"
window=$(e2e_window "$KIRLET_CAPTION") || e2e_fail "the main window did not appear"
e2e_wait_for 10 test -n "$(xprop -id "$window" _NET_FRAME_EXTENTS 2> /dev/null | grep '=')" || e2e_fail "no frame"
e2e_screenshot window
read -r fx fy < <(e2e_frame_origin "$window")
read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | awk -F'[=,]' '{ print $2 + 0, $3 + 0, $4 + 0, $5 + 0 }')
width=$((525 + left + right))
e2e_log "frame at $fx,$fy, $width wide"
((fx >= 0 && fy >= 0)) || e2e_fail "the frame starts off the screen, at $fx,$fy"
((fx + width <= 600)) || e2e_fail "the frame reaches past the screen's right edge: $fx + $width"
((fy == 0)) || e2e_fail "the window is not at the top of a screen too low for it: $fy"
e2e_log "ok"
