#!/usr/bin/env bash
# Esc during a real run over large files stops it at once: the small files done before are complete,
# every file being written is either complete or left as it was (an older one unchanged, no temporary
# file), and the final box, copied with Ctrl+C, says that the run was stopped and how many it did.
source "$(dirname "$0")/lib.sh"
KIRLET=$1
RECODE=$2

e2e_start
work=$E2E_TMP/texts
mkdir -p "$work/converted"
for name in a b c; do printf '\x90\xe9\xe1\xa3\xa6\xeb %s\r\n' "$name" > "$work/$name.txt"; done
# Large and mostly sparse: read fast, but far from done when Esc comes.
for name in d e f g h i j k; do e2e_sparse_text "$work/$name.txt" $((16 << 30)); done
printf 'an older d.txt\r\n' > "$work/converted/d.txt"
cp "$work/converted/d.txt" "$E2E_TMP/old-d"

e2e_start_kirlet "$work"
window=$(e2e_window "$KIRLET_CAPTION") || e2e_fail "the main window did not appear"
e2e_click "$window" 373 80
e2e_key "$window" End Return
e2e_click "$window" 132 16
confirm=$(e2e_window '^Confirm$') || e2e_fail "no confirmation"
e2e_key "$confirm" Return
e2e_wait_for 20 test -f "$work/converted/c.txt" || e2e_fail "the small files were not converted"
started=$SECONDS
e2e_key "$window" Escape
done_box=$(e2e_window '^kirlet$' 20) || e2e_fail "the run did not stop"
e2e_log "stopped after $((SECONDS - started)) s"
e2e_screenshot stopped
e2e_key "$done_box" ctrl+c
e2e_wait_for 5 test -n "$(e2e_clipboard)" || e2e_fail "nothing was copied from the box"
report=$(e2e_clipboard)
e2e_log "the box: $report"
e2e_key "$done_box" Return
e2e_wait_for 5 e2e_no_window '^kirlet$' || e2e_fail "the final box stayed"

complete=0
for source in "$work"/*.txt; do
    name=$(basename "$source")
    destination=$work/converted/$name
    if [[ $name == d.txt ]] && cmp -s "$destination" "$E2E_TMP/old-d"; then
        continue # left as it was
    fi
    [[ -f "$destination" ]] || continue
    "$RECODE" -q "$source" | cmp -s - "$destination" || e2e_fail "$name is half-written"
    complete=$((complete + 1))
done
e2e_row "the small files are done" test -f "$work/converted/c.txt"
e2e_row "no temporary file left" test -z "$(find "$work/converted" -name '.kirlet-*')"
e2e_row "the box says the run was stopped and what it did" \
    test "$report" == "$(printf 'Перекодирование остановлено.\nПерекодировано файлов: %d из 11.' "$complete")"
e2e_row "stopped at once, not after the run" test $((SECONDS - started)) -lt 15
e2e_checked
