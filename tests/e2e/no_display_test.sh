#!/usr/bin/env bash
# Without any display the program says so in one line and ends with a failure status, instead of
# Qt aborting.
set -euo pipefail
KIRLET=$1
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$(dirname "$errors")" "$KIRLET" 2> "$errors" || status=$?
[[ $status -ne 0 ]] || { echo "kirlet ended with 0 without a display" >&2; exit 1; }
[[ $(wc -l < "$errors") -eq 1 ]] || { echo "expected one line, got:" >&2; cat "$errors" >&2; exit 1; }
grep -q 'DISPLAY' "$errors" || { echo "the line does not name the display:" >&2; cat "$errors" >&2; exit 1; }
