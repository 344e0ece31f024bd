#!/usr/bin/env bash
# What the window shows, checked on screenshots, one row each: the place it asked for, the volume
# selector's whole entry, names that are not UTF-8 read as Cyrillic, the source menu's separator a
# line only, and the caption of the final "Ok" box.
source "$(dirname "$0")/lib.sh"
KIRLET=$1
PROBE=$3

e2e_start
work=$E2E_TMP/texts
mkdir -p "$work/converted"
# Each name twice: once in UTF-8, once as DOS wrote it (Windows-1251, CP866). Both of a pair read
# alike and sort side by side, the DOS one first.
printf 'x\r\n' > "$work/Письмо.txt"
printf 'x\r\n' > "$work/$(printf '\xcf\xe8\xf1\xfc\xec\xee').txt"
printf 'x\r\n' > "$work/Привет.txt"
printf 'x\r\n' > "$work/$(printf '\x8f\xe0\xa8\xa2\xa5\xe2').txt"

e2e_start_kirlet "$work"
window=$(e2e_window "$KIRLET_CAPTION") || e2e_fail "the main window did not appear"
e2e_wait_for 10 test -n "$(xprop -id "$window" _NET_FRAME_EXTENTS 2> /dev/null | grep '=')" || e2e_fail "no frame"
read -r cx cy < <(e2e_client_origin "$window")
e2e_screenshot window
shot=$E2E_ARTIFACTS/$E2E_NAME-window.png

# Where it asked to be: its frame at 207,101 of the screen, which has room for it.
at_designed_place() {
    local fx fy
    read -r fx fy < <(e2e_frame_origin "$window")
    e2e_log "frame at $fx,$fy"
    [[ "$fx $fy" == "207 101" ]]
}
e2e_row "position asked for" at_designed_place

# The volume selector of the source pane (8,49 of the window, 145x22) shows its entry whole, beside
# the picture and left of the arrow.
mount_point=$(findmnt -n -o TARGET -T "$work")
label=$(findmnt -n -o LABEL -T "$work" || true)
if [[ -n "$label" ]]; then entry="$mount_point [$label]"; else entry="$mount_point [ - no volume label - ]"; fi
e2e_row "whole volume entry \"$entry\"" \
    e2e_probe text "$shot" $((cx + 30)) $((cy + 51)) 100 18 "Liberation Sans" 10 "$entry"

# The source list (its rows of 16 pixels from 9,194 of the window): each name that is not UTF-8
# reads as its UTF-8 twin, row for row.
row() { echo $((cx + 9)) $((cy + 194 + 16 * $1)); }
reads_as_twin() {
    e2e_probe same "$shot" $(row "$1") $(row "$2") 200 16 && ! e2e_probe blank "$shot" $(row "$1") 200 16 2> /dev/null
}
e2e_row "Windows-1251 name read as Cyrillic" reads_as_twin 0 1
e2e_row "CP866 name read as Cyrillic" reads_as_twin 2 3

# The source menu: its separator is a line, with no glyph before it.
separator_alone() {
    local mw mh mx my
    xdotool mousemove --window "$window" 68 300 click 3
    e2e_wait_for 5 e2e_popup_shown || return 1
    read -r mw mh mx my < <(e2e_popup_geometry)
    e2e_screenshot menu
    e2e_probe separator "$E2E_ARTIFACTS/$E2E_NAME-menu.png" "$mx" "$my" "$mw" "$mh"
}
e2e_row "separator a line alone" separator_alone
xdotool key Escape
e2e_wait_for 5 e2e_no_popup || e2e_fail "the menu stayed"

# The "Ok" box after a conversion is narrow by its text, yet its caption shows in its title bar.
e2e_click "$window" 373 80
e2e_key "$window" End Return
e2e_click "$window" 132 16
confirm=$(e2e_window '^Confirm$') || e2e_fail "no confirmation"
e2e_key "$confirm" Return
done_box=$(e2e_window '^kirlet$' 30) || e2e_fail "no final box"
e2e_wait_for 10 test -n "$(xprop -id "$done_box" _NET_FRAME_EXTENTS 2> /dev/null | grep '=')" || e2e_fail "no frame"
# The window manager draws the frame a moment after it has told its size.
caption_shown() {
    local bx by bw title
    read -r bx by < <(e2e_frame_origin "$done_box")
    bw=$(xwininfo -id "$done_box" | awk '/Width:/ { print $2 }')
    title=$(e2e_title_height "$done_box")
    import -window root "$E2E_ARTIFACTS/$E2E_NAME-done.png"
    # Between the window's icon at the left and the three buttons at the right.
    e2e_probe caption "$E2E_ARTIFACTS/$E2E_NAME-done.png" $((bx + 22)) "$by" $((bw - 22 - 60)) "$title"
}
e2e_row "caption of the Ok box" e2e_wait_for 3 caption_shown
e2e_key "$done_box" Return
e2e_checked
