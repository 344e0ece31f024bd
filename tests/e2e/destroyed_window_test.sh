#!/usr/bin/env bash
# The main window destroyed by another X client (XDestroyWindow) ends the program, so that nothing
# runs on unseen holding the lock: a new start opens a window again.
source "$(dirname "$0")/lib.sh"
KIRLET=$1
PROBE=$3

e2e_start
work=$E2E_TMP/texts
mkdir -p "$work"
e2e_start_kirlet "$work"
first=$KIRLET_PID
window=$(e2e_window "$KIRLET_CAPTION") || e2e_fail "the main window did not appear"
e2e_probe destroy "$window" || e2e_fail "could not destroy window $window"
e2e_wait_for 10 bash -c "! kill -0 $first" || e2e_fail "the program runs on without its window"
status=0
wait "$first" || status=$?
[[ $status -eq 0 ]] || e2e_fail "the program ended with $status"

e2e_start_kirlet "$work"
e2e_window "$KIRLET_CAPTION" > /dev/null || e2e_fail "a new start shows no window"
e2e_no_window '^kirlet$' || e2e_fail "a new start was refused as a second instance"
e2e_log "ok"
