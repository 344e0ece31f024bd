#!/usr/bin/env bash
# As a user would: move the right pane into a sub-directory, convert the whole directory, answer
# the boxes with Enter, compare the files; open the About box; double-click a file whose name holds
# shell syntax and check what the desktop's opener (a stand-in that records it) was given.
source "$(dirname "$0")/lib.sh"
KIRLET=$1

e2e_start
work=$E2E_TMP/texts
mkdir -p "$work/converted"
# "Привет" typed in WP 4.2 with a trailing space, an empty line, "текст", and an end-of-file mark
# with junk after it.
printf '\x90\xe9\xe1\xa3\xa6\xeb \r\n\r\n\xeb\xa6\xe3\xea\xeb\r\n\x1aJUNK' > "$work/LETTER.TXT"
printf 'one\rtwo\n' > "$work/notes.txt"
printf 'x\r\n' > "$work/a; touch PWNED #.txt"
expected_letter=$(printf '\xcf\xf0\xe8\xe2\xe5\xf2\r\n\r\n\xf2\xe5\xea\xf1\xf2\r\n' | od -An -tx1)
expected_notes=$(printf 'one\r\ntwo\n\r\n' | od -An -tx1)

opener=$(e2e_recording_opener)

e2e_start_kirlet "$work" PATH="$opener:$PATH"
window=$(e2e_window "$KIRLET_CAPTION") || e2e_fail "the main window did not appear"

# The right pane's directory list starts at (273,73) of the window: highlight an entry, then End
# (the last entry is the only sub-directory) and Enter to open it.
e2e_click "$window" 373 80
e2e_key "$window" End Return
# The whole-directory button.
e2e_click "$window" 132 16
confirm=$(e2e_window '^Confirm$') || e2e_fail "no confirmation"
e2e_screenshot confirm
e2e_key "$confirm" Return
done_box=$(e2e_window '^kirlet$' 30) || e2e_fail "no final box"
e2e_screenshot done
e2e_key "$done_box" Return
e2e_wait_for 5 e2e_no_window '^kirlet$' || e2e_fail "the final box stayed"

[[ -f "$work/converted/LETTER.TXT" ]] || e2e_fail "LETTER.TXT was not converted into converted/"
[[ $(od -An -tx1 < "$work/converted/LETTER.TXT") == "$expected_letter" ]] || e2e_fail "LETTER.TXT differs"
[[ $(od -An -tx1 < "$work/converted/notes.txt") == "$expected_notes" ]] || e2e_fail "notes.txt differs"
[[ -f "$work/converted/a; touch PWNED #.txt" ]] || e2e_fail "the file with ; in its name was not converted"
[[ -z $(find "$work" -name '.kirlet-*') ]] || e2e_fail "temporary files left"
# The window after a run, its right pane showing the converted files; docs/screenshot.png is this one.
e2e_click "$window" 68 219
e2e_window_picture "$window" window

# The About box, modal over the window; OK has the focus, so Enter closes it.
e2e_click "$window" 492 16
about=$(e2e_window '^About$') || e2e_fail "no About box"
e2e_screenshot about
e2e_key "$about" Return
e2e_wait_for 5 e2e_no_window '^About$' || e2e_fail "the About box stayed"

# The first file of the left list is "a; touch PWNED #.txt"; the list's first item is at (68,203).
e2e_click "$window" 68 203 2
e2e_wait_for 10 test -s "$E2E_TMP/opened" || e2e_fail "the opener was not started"
[[ $(cat "$E2E_TMP/opened") == "$work/a; touch PWNED #.txt" ]] || e2e_fail "the opener got: $(cat "$E2E_TMP/opened")"
[[ ! -e "$work/PWNED" && ! -e PWNED ]] || e2e_fail "a file name ran a command"
e2e_log "ok"
