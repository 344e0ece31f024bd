#!/usr/bin/env bash
# Twice the scale on a 1024x600 screen: the window would be 1050x836 and run off the screen, so the
# whole program is drawn smaller, as much as it takes for the window, its frame and the About box to
# fit.
source "$(dirname "$0")/lib.sh"
KIRLET=$1

E2E_SCREEN=1024x600
e2e_start
work=$E2E_TMP/texts
mkdir -p "$work"
e2e_start_kirlet "$work" QT_SCALE_FACTOR=2
window=$(e2e_window "$KIRLET_CAPTION") || e2e_fail "the main window did not appear"
e2e_wait_for 10 test -n "$(xprop -id "$window" _NET_FRAME_EXTENTS 2> /dev/null | grep '=')" || e2e_fail "no frame"
sleep 0.5
e2e_screenshot window
fits() {
    local x y left right top bottom width height
    read -r x y < <(e2e_frame_origin "$1")
    read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | awk -F'[=,]' '{ print $2 + 0, $3 + 0, $4 + 0, $5 + 0 }')
    read -r width height < <(xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
    e2e_log "frame at $x,$y, client ${width}x$height"
    ((x >= 0 && y >= 0 && x + left + width + right <= 1024 && y + top + height + bottom <= 600))
}
larger_than_designed() {
    local width
    width=$(xwininfo -id "$window" | awk '/Width:/ { print $2 }')
    ((width > 525))
}
e2e_row "the window fits the screen" fits "$window"
e2e_row "still drawn larger than at the designed scale" larger_than_designed
about_fits() {
    local about
    e2e_key "$window" F1
    about=$(e2e_window '^About$' 10) || return 1
    sleep 0.5
    e2e_screenshot about
    fits "$about" || return 1
    e2e_key "$about" Return
}
e2e_row "the About box fits the screen" about_fits
e2e_checked
