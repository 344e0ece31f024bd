#!/usr/bin/env bash
# Times kirlet-recode against cat, tr and iconv on a 256 MiB text and on a file of 3-byte lines,
# alternating the commands in every round, and reports medians, ratios to cat and peak memory.
#   bench/recode_bench.sh [ROUNDS]        (KIRLET_RECODE, BENCH_DIR and BENCH_MIB override defaults)
set -euo pipefail

rounds=${1:-9}
here=$(cd "$(dirname "$0")" && pwd)
recode=${KIRLET_RECODE:-$here/../build/bin/kirlet-recode}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/kirlet-bench}
mib=${BENCH_MIB:-256}
mkdir -p "$work"
[[ -x "$recode" ]] || { echo "build kirlet-recode first ($recode)" >&2; exit 2; }

text=$work/text-${mib}m.txt
short=$work/short-${mib}m.txt
out=$work/out.txt

make_inputs() {
    if [[ ! -s "$text" ]]; then
        echo "generating $text" >&2
        python3 - "$text" "$mib" <<'PY'
import random, sys
path, mib = sys.argv[1], int(sys.argv[2])
random.seed(1988)
letters = bytes(list(range(0x80, 0xA9)) + list(range(0xE0, 0xF9)))
words = [bytes(random.choice(letters) for _ in range(random.randint(1, 11))) for _ in range(5000)]
words += [b"WP", b"4.2", b"1988", b"-", b",", b"."]
block = bytearray()
while len(block) < 8 << 20:
    line = b" ".join(random.choice(words) for _ in range(random.randint(0, 13)))
    if random.random() < 0.05:
        line += b"   "  # trailing spaces, as typed
    block += line + b"\r\n"
size = mib << 20
with open(path, "wb") as f:
    for _ in range(size // len(block)):
        f.write(block)
    f.write(block[: size % len(block)])
PY
    fi
    if [[ ! -s "$short" ]]; then
        echo "generating $short" >&2
        python3 -c "import sys; open(sys.argv[1],'wb').write(b'a\r\n' * ((int(sys.argv[2]) << 20) // 3))" "$short" "$mib"
    fi
}

# The code table as a tr translation, for comparison.
tr_from='\200-\205\206\207-\240\241-\246\247\250\340-\370'
tr_to='\300-\305\250\306-\337\340-\345\270\346\347-\377'

declare -A samples
run() { # name command...
    local name=$1
    shift
    rm -f "$out"
    local started ended
    started=$(date +%s%N)
    "$@" > "$out"
    ended=$(date +%s%N)
    samples[$name]+="$(( (ended - started) / 1000 )) "
}

median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

bench_file() { # label file with_tools
    local label=$1 file=$2 tools=$3
    samples=()
    cat "$file" > /dev/null # into the page cache
    for ((round = 0; round < rounds; ++round)); do
        run cat cat "$file"
        run kirlet-recode "$recode" -q "$file"
        if [[ $tools == yes ]]; then
            run tr env LC_ALL=C tr "$tr_from" "$tr_to" < "$file"
            run iconv iconv -f CP866 -t CP1251 -c "$file"
        fi
    done
    local base
    base=$(median <<< "${samples[cat]}")
    printf '\n%s (%s, %d rounds, median wall time)\n' "$label" "$(du -h "$file" | cut -f1)" "$rounds"
    for name in cat kirlet-recode tr iconv; do
        [[ -n "${samples[$name]:-}" ]] || continue
        local m
        m=$(median <<< "${samples[$name]}")
        awk -v n="$name" -v m="$m" -v b="$base" 'BEGIN { printf "  %-14s %8.1f ms  %5.2fx cat\n", n, m / 1000, m / b }'
    done
    local peak
    peak=$( { /usr/bin/time -f '%M' "$recode" -q "$file" > "$out"; } 2>&1 | tail -n 1)
    printf '  kirlet-recode peak memory: %.1f MiB\n' "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
}

make_inputs
bench_file "text" "$text" yes
bench_file "3-byte lines" "$short" no
rm -f "$out"
