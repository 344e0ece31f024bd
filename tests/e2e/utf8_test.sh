#!/usr/bin/env bash
# "Писать в UTF-8" in the source menu: off at first (Windows-1251, as kirlet-recode writes by
# default), on it writes what kirlet-recode -u writes, and it is kept for the next start.
source "$(dirname "$0")/lib.sh"
KIRLET=$1
RECODE=$2
PROBE=$3

e2e_start
work=$E2E_TMP/texts
mkdir -p "$work/converted"
# "Привет" typed in WP 4.2 with a trailing space, and a line of every byte above the ASCII letters.
{
    printf '\x90\xe9\xe1\xa3\xa6\xeb \r\n'
    for byte in $(seq 128 255); do printf "\\x$(printf %x "$byte")"; done
    printf '\r\n'
} > "$work/LETTER.TXT"
"$RECODE" -q "$work/LETTER.TXT" > "$E2E_TMP/windows-1251"
"$RECODE" -q -u "$work/LETTER.TXT" > "$E2E_TMP/utf-8"

convert_all() {
    rm -f "$work/converted/LETTER.TXT"
    e2e_click "$window" 132 16
    local confirm done_box
    confirm=$(e2e_window '^Confirm$') || e2e_fail "no confirmation"
    e2e_key "$confirm" Return
    done_box=$(e2e_window '^kirlet$' 30) || e2e_fail "no final box"
    e2e_key "$done_box" Return
    e2e_wait_for 5 e2e_no_window '^kirlet$' || e2e_fail "the final box stayed"
}
start_window() {
    e2e_start_kirlet "$work"
    window=$(e2e_window "$KIRLET_CAPTION") || e2e_fail "the main window did not appear"
    e2e_click "$window" 373 80
    e2e_key "$window" End Return
}
written_as() { cmp -s "$work/converted/LETTER.TXT" "$E2E_TMP/$1"; }

start_window
convert_all
e2e_row "Windows-1251 at first" written_as windows-1251

choose_utf8() {
    local mw mh mx my
    xdotool mousemove --window "$window" 68 320 click 3
    e2e_wait_for 5 e2e_popup_shown || return 1
    read -r mw mh mx my < <(e2e_popup_geometry)
    e2e_screenshot menu
    xdotool mousemove $((mx + 40)) $((my + mh - 12)) click 1 # the last item
    e2e_wait_for 5 e2e_no_popup
}
choose_utf8 || e2e_fail "the menu did not open"
convert_all
e2e_row "UTF-8 once chosen" written_as utf-8

# Closed and started again: the choice is kept.
e2e_key "$window" alt+F4
status=0
wait "$KIRLET_PID" || status=$?
[[ $status -eq 0 ]] || e2e_fail "the program ended with $status"
start_window
convert_all
e2e_row "UTF-8 after a new start" written_as utf-8
e2e_checked
