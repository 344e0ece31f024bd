#!/usr/bin/env bash
# With no file selected the source menu's "Перекодировать файл" and its view item are greyed: chosen,
# they do nothing, where they used to end in an error box. With a file selected they work.
source "$(dirname "$0")/lib.sh"
KIRLET=$1
PROBE=$3

e2e_start
work=$E2E_TMP/texts
mkdir -p "$work"
printf 'a\r\n' > "$work/a.txt"

e2e_start_kirlet "$work"
window=$(e2e_window "$KIRLET_CAPTION") || e2e_fail "the main window did not appear"

# Opens the source menu with a right click below the names and clicks its item number $1 (from 1:
# "Перекодировать файл", then the view item), found by its text on a screenshot.
choose_item() {
    local mw mh mx my rows
    xdotool mousemove --window "$window" 68 320 click 3
    e2e_wait_for 5 e2e_popup_shown || return 1
    read -r mw mh mx my < <(e2e_popup_geometry)
    e2e_screenshot "menu-$1"
    rows=($(e2e_probe textrows "$E2E_ARTIFACTS/$E2E_NAME-menu-$1.png" "$mx" "$my" "$mw" "$mh" 20))
    ((${#rows[@]} >= $1)) || return 1
    xdotool mousemove $((mx + 40)) "${rows[$1 - 1]}" click 1
}
no_box_after() {
    choose_item "$1" || return 1
    if e2e_window '^(Kirlet|Error|kirlet)$' 2 > /dev/null; then
        e2e_screenshot "box-$1"
        return 1
    fi
}
e2e_row "recode item greyed without a selection" no_box_after 1
xdotool key Escape
e2e_wait_for 5 e2e_no_popup
e2e_row "view item greyed without a selection" no_box_after 2
xdotool key Escape
e2e_wait_for 5 e2e_no_popup
# Close whatever an old build opened, so that the last row starts from the window.
while box=$(e2e_window '^(Kirlet|Error|kirlet)$' 1); do e2e_key "$box" Return; done

works_with_a_selection() {
    e2e_click "$window" 68 203
    choose_item 1 || return 1
    local box
    box=$(e2e_window '^kirlet$' 5) || return 1 # both panes on one directory: the refusal
    e2e_key "$box" Return
}
e2e_row "recode item works with a selection" works_with_a_selection
e2e_checked
