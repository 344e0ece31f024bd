#!/usr/bin/env bash
# A conversion stopped by an error still leaves the destination list showing what is on disk: the
# file converted before the error, and not a file removed meanwhile.
source "$(dirname "$0")/lib.sh"
KIRLET=$1
PROBE=$3

e2e_start
work=$E2E_TMP/texts
mkdir -p "$work/converted"
for name in a b c; do printf '%s\r\n' "$name" > "$work/$name.txt"; done
printf 'kept\r\n' > "$work/converted/b.txt"
chmod 0444 "$work/converted/b.txt" # stops the run at b.txt
printf 'old\r\n' > "$work/converted/stale.txt"

e2e_start_kirlet "$work"
window=$(e2e_window "$KIRLET_CAPTION") || e2e_fail "the main window did not appear"
read -r cx cy < <(e2e_client_origin "$window")
e2e_click "$window" 373 80
e2e_key "$window" End Return
e2e_screenshot before
rm "$work/converted/stale.txt"
e2e_click "$window" 132 16
confirm=$(e2e_window '^Confirm$') || e2e_fail "no confirmation"
e2e_key "$confirm" Return
error=$(e2e_window '^Kirlet$' 30) || e2e_fail "no error display"
e2e_key "$error" Return
e2e_wait_for 5 e2e_no_window '^Kirlet$' || e2e_fail "the error display stayed"
[[ -f "$work/converted/a.txt" ]] || e2e_fail "a.txt was not converted before the error"
shot=$E2E_ARTIFACTS/$E2E_NAME-after.png

# Rows of 16 pixels: the source list's from 9,194 of the window, the destination list's from 274,194.
# The source list's first row is a.txt, not selected (the run stopped at b.txt). The lists repaint
# once the box has gone.
source_row() { echo $((cx + 9)) $((cy + 194 + 16 * $1)); }
destination_row() { echo $((cx + 274)) $((cy + 194 + 16 * $1)); }
shows() {
    import -window root "$shot"
    e2e_probe "$@" 2> /dev/null
}
e2e_row "the converted file is listed" e2e_wait_for 5 shows same "$shot" $(source_row 0) $(destination_row 0) 200 16
e2e_row "the removed file is not" e2e_wait_for 5 shows blank "$shot" $(destination_row 2) 200 16
e2e_checked
