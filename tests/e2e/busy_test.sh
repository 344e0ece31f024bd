#!/usr/bin/env bash
# While a long conversion runs: its progress moves in the status line, even through a file with no
# line end; About and the whole-directory command, by button or key, open no box that would stop
# it; it runs to its end, and afterwards they work again.
source "$(dirname "$0")/lib.sh"
KIRLET=$1
PROBE=$3

e2e_start
work=$E2E_TMP/texts
mkdir -p "$work/converted"
e2e_sparse_text "$work/long.txt" $((6 << 30)) # no line end anywhere

e2e_start_kirlet "$work"
window=$(e2e_window "$KIRLET_CAPTION") || e2e_fail "the main window did not appear"
read -r cx cy < <(e2e_client_origin "$window")
# The status line's right label, at 251,400 of the window.
status=($((cx + 251)) $((cy + 400)) 272 16)
shot() { import -window root "$E2E_TMP/$1.png"; }
e2e_click "$window" 373 80
e2e_key "$window" End Return
shot idle
e2e_click "$window" 132 16
confirm=$(e2e_window '^Confirm$') || e2e_fail "no confirmation"
e2e_key "$confirm" Return

no_about_while_converting() {
    e2e_key "$window" F1
    e2e_click "$window" 492 16
    if about=$(e2e_window '^About$' 2); then
        e2e_screenshot about-while-converting
        e2e_key "$about" Return
        return 1
    fi
}
e2e_row "no About box while converting" no_about_while_converting
no_second_run_while_converting() {
    e2e_key "$window" F9
    e2e_click "$window" 132 16
    ! e2e_window '^Confirm$' 2 > /dev/null
}
e2e_row "no second command while converting" no_second_run_while_converting

changed_from() {
    shot now
    ! e2e_probe alike "$E2E_TMP/$1.png" "$E2E_TMP/now.png" "${status[@]}" 2> /dev/null
}
e2e_row "progress shown in the status line" e2e_wait_for 5 changed_from idle
e2e_screenshot progress
cp "$E2E_TMP/now.png" "$E2E_TMP/first.png"
e2e_row "progress moves on" e2e_wait_for 5 changed_from first

done_box=$(e2e_window '^kirlet$' 90) || e2e_fail "the conversion did not end"
e2e_screenshot done
e2e_key "$done_box" Return
e2e_wait_for 5 e2e_no_window '^kirlet$' || e2e_fail "the final box stayed"
same_as_idle() {
    shot now
    e2e_probe alike "$E2E_TMP/idle.png" "$E2E_TMP/now.png" "${status[@]}" 2> /dev/null
}
e2e_row "status line has its text back" e2e_wait_for 5 same_as_idle
about_afterwards() {
    e2e_key "$window" F1
    about=$(e2e_window '^About$' 5) || return 1
    e2e_key "$about" Return
    e2e_wait_for 5 e2e_no_window '^About$'
}
e2e_row "About works again afterwards" about_afterwards
e2e_checked
