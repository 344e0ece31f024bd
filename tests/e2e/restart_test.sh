#!/usr/bin/env bash
# A box's text copies with Ctrl+C, as users paste errors into letters; and a new start is in the
# directories of the last run, so that its first command is not the equal-directory refusal.
source "$(dirname "$0")/lib.sh"
KIRLET=$1

e2e_start
work=$E2E_TMP/texts
mkdir -p "$work/converted" "$E2E_TMP/elsewhere"
printf 'a\r\n' > "$work/a.txt"

e2e_start_kirlet "$work"
window=$(e2e_window "$KIRLET_CAPTION") || e2e_fail "the main window did not appear"
copies() {
    local box
    box=$(e2e_window "$1" 10) || return 1
    e2e_key "$box" ctrl+c
    e2e_clipboard_is "$2" || return 1
    e2e_key "$box" "${3:-Return}"
    e2e_wait_for 5 e2e_no_window "$1"
}
e2e_key "$window" F9
e2e_row "Ctrl+C on the refusal" copies '^kirlet$' 'Fig Vam.  Каталоги должны быть разные'
e2e_click "$window" 373 80
e2e_key "$window" End Return
e2e_key "$window" F9
e2e_row "Ctrl+C on the question" copies '^Confirm$' "Перекодируем весь каталог \"$work\" ?"
e2e_row "Ctrl+C on the final box" copies '^kirlet$' 'Ok'
[[ -f "$work/converted/a.txt" ]] || e2e_fail "a.txt was not converted"
e2e_key "$window" alt+F4
wait "$KIRLET_PID" || e2e_fail "the program did not end well"

# Started again elsewhere: both panes where the run had them.
rm "$work/converted/a.txt"
e2e_start_kirlet "$E2E_TMP/elsewhere"
window=$(e2e_window "$KIRLET_CAPTION") || e2e_fail "the main window did not appear again"
e2e_screenshot second-start
e2e_key "$window" F9
e2e_row "the second start asks about the last source" copies '^Confirm$' "Перекодируем весь каталог \"$work\" ?" Escape
e2e_row "and converted nothing on Esc" test ! -e "$work/converted/a.txt"
e2e_checked
