#!/usr/bin/env bash
# The program's own viewer through the real X server: F3 on a source file shows its text as the
# conversion writes it, F3 on a destination file as Windows-1251 reads; Ctrl+A and Ctrl+C copy it,
# Ctrl+F finds, Esc closes. Where the desktop has no program for a file, a double click opens the
# viewer instead of the launch error.
source "$(dirname "$0")/lib.sh"
KIRLET=$1
RECODE=$2

e2e_start
work=$E2E_TMP/texts
mkdir -p "$work/converted"
# "Привет" typed in WP 4.2 with trailing spaces, an empty line, "текст", a line of CR alone and the
# end-of-file mark with junk after it.
printf '\x90\xe9\xe1\xa3\xa6\xeb  \r\n\r\n\xeb\xa6\xe3\xea\xeb\r\xa4\xa0\r\n\x1aJUNK' > "$work/LETTER.TXT"
"$RECODE" -q -u --eol=lf "$work/LETTER.TXT" > "$E2E_TMP/letter-utf8"
# A converted letter in Windows-1251.
printf '\xcf\xee\xea\xe0 \xe2\xf1\xe5\xec!\r\n' > "$work/converted/done.txt"
# An opener that finds no program for the file, as xdg-open answers for the old texts.
opener=$E2E_TMP/opener
mkdir -p "$opener"
printf '#!/bin/sh\nexit 3\n' > "$opener/xdg-open"
chmod +x "$opener/xdg-open"

e2e_start_kirlet "$work" PATH="$opener:$PATH"
window=$(e2e_window "$KIRLET_CAPTION") || e2e_fail "the main window did not appear"
e2e_click "$window" 373 80
e2e_key "$window" End Return

copied_from_viewer() {
    local viewer=$1 expected=$2
    e2e_key "$viewer" ctrl+a ctrl+c
    e2e_clipboard_is "$expected"
}
closes_on_escape() {
    e2e_key "$1" Escape
    e2e_wait_for 5 e2e_no_window "^$2\$"
}

source_by_f3() {
    e2e_click "$window" 68 203 # LETTER.TXT
    e2e_key "$window" F3
    local viewer
    viewer=$(e2e_window '^LETTER\.TXT$' 10) || return 1
    e2e_screenshot viewer-source
    copied_from_viewer "$viewer" "$(cat "$E2E_TMP/letter-utf8")" || return 1
    # Ctrl+F, a word, Enter: found; Esc closes the search, Esc again the window.
    e2e_key "$viewer" ctrl+f
    xdotool type --delay 50 'текст'
    sleep 0.5
    e2e_screenshot viewer-search
    e2e_key "$viewer" Escape ctrl+c
    e2e_clipboard_is "текст" || return 1
    closes_on_escape "$viewer" 'LETTER\.TXT'
}
e2e_row "F3 in the source list: the text as it will be converted" source_by_f3

destination_by_f3() {
    e2e_click "$window" 333 203 # done.txt
    e2e_key "$window" F3
    local viewer
    viewer=$(e2e_window '^done\.txt$' 10) || return 1
    e2e_screenshot viewer-destination
    copied_from_viewer "$viewer" "Пока всем!" || return 1
    closes_on_escape "$viewer" 'done\.txt'
}
e2e_row "F3 in the destination list: the text as Windows-1251" destination_by_f3

viewer_instead_of_the_launch_error() {
    e2e_click "$window" 68 203 2
    local viewer
    viewer=$(e2e_window '^LETTER\.TXT$' 10) || return 1
    ! e2e_window '^Error$' 1 > /dev/null || return 1
    closes_on_escape "$viewer" 'LETTER\.TXT'
}
e2e_row "a double click where no program takes the file: the viewer" viewer_instead_of_the_launch_error
e2e_checked
