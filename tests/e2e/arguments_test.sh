#!/usr/bin/env bash
# kirlet --help and --version answer on standard output without opening a window, with or without a
# display; an argument the program does not take is refused, before any window opens.
set -euo pipefail
KIRLET=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$scratch/runtime" "$@"; }
fail() { echo "arguments_test: $*" >&2; exit 1; }

for help in --help -h; do
    out=$(run "$KIRLET" "$help") || fail "$help ended with $?"
    [[ $out == "Использование: kirlet [--help | --version]"* ]] || fail "$help printed: $out"
    for key in F9 Esc F3 F5 Backspace Ctrl+C kirlet.conf UTF-8; do
        [[ $out == *"$key"* ]] || fail "$help does not name $key"
    done
done
out=$(run "$KIRLET" --version) || fail "--version ended with $?"
[[ $(head -n 1 <<< "$out") == "kirlet (Кирлет) "[0-9]* ]] || fail "--version printed: $out"
# Standard output that takes nothing: a failure status, not a silent success.
status=0
run "$KIRLET" --help > /dev/full 2> /dev/null || status=$?
[[ $status -eq 1 ]] || fail "--help into a full device ended with $status"
status=0
run QT_QPA_PLATFORM=offscreen "$KIRLET" LETTER.TXT 2> "$scratch/errors" || status=$?
[[ $status -eq 2 ]] || fail "an argument it does not take ended with $status"
grep -q 'LETTER.TXT' "$scratch/errors" || fail "the refusal does not name the argument: $(cat "$scratch/errors")"
echo "arguments_test: ok"
