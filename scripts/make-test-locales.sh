#!/usr/bin/env bash
# Makes the locales the command-line tests speak in, into directory $1 (the tests point LOCPATH at it),
# from the sources of Debian's package `locales`. A locale that cannot be made is left out, and the
# tests that need it are skipped; the stamp $1/made is written in any case.
set -uo pipefail
dir=$1
mkdir -p "$dir"
for locale in en_US.UTF-8 de_DE.UTF-8 ru_RU.UTF-8 ru_RU.KOI8-R; do
    [[ -f "$dir/$locale/LC_CTYPE" ]] && continue
    (localedef -i "${locale%%.*}" -f "${locale#*.}" "$dir/$locale" > /dev/null 2>&1 \
        || { rm -rf "${dir:?}/$locale"; echo "make-test-locales: $locale cannot be made here" >&2; }) &
done
wait
touch "$dir/made"
