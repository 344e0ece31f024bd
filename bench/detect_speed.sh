#!/usr/bin/env bash
# Times kirlet-recode --detect against cat on 10,000 small files (200 to 3,000 characters of the
# held-back fortunes-ru prose, in each encoding the detector knows), alternating the two in every
# round, and reports medians and the ratio to cat.
#   bench/detect_speed.sh [ROUNDS [FILES]]        (KIRLET_RECODE, BENCH_DIR override defaults)
set -euo pipefail

rounds=${1:-7}
count=${2:-10000}
here=$(cd "$(dirname "$0")" && pwd)
recode=${KIRLET_RECODE:-$here/../build/bin/kirlet-recode}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/kirlet-bench}/detect-speed-$count
[[ -x "$recode" ]] || { echo "build kirlet-recode first ($recode)" >&2; exit 2; }

if [[ ! -f "$work/done" ]]; then
    echo "generating $count files in $work" >&2
    rm -rf "$work"
    mkdir -p "$work"
    python3 - "$work" "$count" "$here/../scripts" <<'PY'
import os, random, sys
work, count = sys.argv[1], int(sys.argv[2])
sys.path.insert(0, sys.argv[3])
import detector_corpus as corpus
prose = "".join(ch for ch in "\n".join(corpus.held_back_part())
                if ord(ch) < 0x80 or ch.lower() in corpus.RUSSIAN_LOWER)
encodings = ["WP42-1988", "CP866", "WINDOWS-1251", "KOI8-R", "ISO-8859-5", "MAC-CYRILLIC", "UTF-8"]
rng = random.Random(1988)
for i in range(count):
    length = rng.randint(200, 3000)
    start = rng.randrange(len(prose) - length)
    with open(os.path.join(work, f"{i:05}.txt"), "wb") as f:
        f.write(corpus.encode(prose[start:start + length], encodings[i % len(encodings)]))
PY
    touch "$work/done"
fi

cd "$work"
files=(?????.txt)
declare -A samples
run() { # name command...
    local name=$1 started ended
    shift
    started=$(date +%s%N)
    "$@" > /dev/null
    ended=$(date +%s%N)
    samples[$name]+="$(( (ended - started) / 1000 )) "
}
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

cat "${files[@]}" > /dev/null # into the page cache
for ((round = 0; round < rounds; ++round)); do
    run cat cat "${files[@]}"
    run detect "$recode" --detect "${files[@]}"
done
base=$(median <<< "${samples[cat]}")
printf '%d files, %s (%d rounds, median wall time)\n' "${#files[@]}" "$(du -sh --apparent-size . | cut -f1)" "$rounds"
for name in cat detect; do
    m=$(median <<< "${samples[$name]}")
    awk -v n="$name" -v m="$m" -v b="$base" 'BEGIN { printf "  %-8s %8.1f ms  %5.2fx cat\n", n, m / 1000, m / b }'
done
