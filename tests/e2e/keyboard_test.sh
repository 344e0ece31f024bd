#!/usr/bin/env bash
# The window from the keyboard alone, through the real X server: the focus shows from the start; the
# first Down in a file list selects its first name; Tab reaches both toolbar buttons, which Space
# presses; F9 and F1 start their commands; Shift+F10 and the menu key open the focused file list's
# menu; Enter in the source list opens its file in the viewer.
source "$(dirname "$0")/lib.sh"
KIRLET=$1
PROBE=$3

e2e_start
work=$E2E_TMP/texts
mkdir -p "$work"
printf 'a\r\n' > "$work/a.txt"
printf 'b\r\n' > "$work/b.txt"
opener=$(e2e_recording_opener)

e2e_start_kirlet "$work" PATH="$opener:$PATH"
window=$(e2e_window "$KIRLET_CAPTION") || e2e_fail "the main window did not appear"
sleep 0.5
e2e_screenshot start

# The source pane's volume selector has the focus at start (8,49 of the window, 145x22): it looks
# otherwise once the focus has gone on.
read -r cx cy < <(e2e_client_origin "$window")
focus_shown_at_start() {
    e2e_key "$window" Tab
    e2e_screenshot focus-moved
    local shown
    ! e2e_probe alike "$E2E_ARTIFACTS/$E2E_NAME-start.png" "$E2E_ARTIFACTS/$E2E_NAME-focus-moved.png" \
        $((cx + 8)) $((cy + 49)) 145 22 2> /dev/null
    shown=$?
    e2e_key "$window" shift+Tab
    return $shown
}
e2e_row "the focus shows at start" focus_shown_at_start
first_down_selects_the_first_file() {
    e2e_key "$window" Tab Tab # to the source file list, nothing selected in it
    e2e_screenshot file-list-focused
    e2e_key "$window" Down Return
    e2e_wait_for 10 test -s "$E2E_TMP/opened" && [[ $(cat "$E2E_TMP/opened") == "$work/a.txt" ]]
    local first=$?
    rm -f "$E2E_TMP/opened"
    e2e_key "$window" shift+Tab shift+Tab
    return $first
}
e2e_row "the first Down selects the first file" first_down_selects_the_first_file

# Both panes show one directory, so the whole-directory command answers with its refusal.
refusal_after() {
    e2e_key "$window" "$@"
    local box
    box=$(e2e_window '^kirlet$' 5) || return 1
    e2e_key "$box" Return
    e2e_wait_for 5 e2e_no_window '^kirlet$'
}
about_after() {
    e2e_key "$window" "$@"
    local about
    about=$(e2e_window '^About$' 5) || return 1
    e2e_key "$about" Return
    e2e_wait_for 5 e2e_no_window '^About$'
}
# The first tab stop has the focus at start: the source pane's volume selector; then its directory
# list, its file list, the two buttons.
e2e_row "Tab and Space: the whole-directory button" refusal_after Tab Tab Tab space
e2e_screenshot button-focused
e2e_row "Tab and Space: the About button" about_after Tab space
e2e_row "F9: the whole-directory command" refusal_after F9
e2e_row "F1: About" about_after F1

menu_after() {
    e2e_key "$window" "$@"
    e2e_wait_for 5 e2e_popup_shown || return 1
    e2e_screenshot "menu-$1"
    xdotool key Escape
    e2e_wait_for 5 e2e_no_popup
}
# The source list's first name (68,203 of the window) takes the focus with a click.
e2e_click "$window" 68 203
e2e_row "Shift+F10 on the source list" menu_after shift+F10
e2e_row "menu key on the source list" menu_after Menu
e2e_key "$window" Tab Tab Tab Tab # the buttons, the destination's selector and directories
e2e_key "$window" Tab
e2e_row "Shift+F10 on the destination list" menu_after shift+F10

views_second_file() {
    e2e_click "$window" 68 203
    e2e_key "$window" Down Return
    e2e_wait_for 10 test -s "$E2E_TMP/opened" && [[ $(cat "$E2E_TMP/opened") == "$work/b.txt" ]]
}
e2e_row "Enter in the source list views the file" views_second_file
e2e_checked
