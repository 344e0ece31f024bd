#!/usr/bin/env bash
# Times kirlet-recode on every shape of line against cat, tr and iconv, writing to a file, with
# Windows-1251 and UTF-8 output, on one thread and on all of them, the commands alternating in every
# round; prints medians as ratios to cat of the same file, and the peak memory.
#   bench/recode_bench.sh [ROUNDS]   (KIRLET_RECODE, BENCH_DIR, BENCH_MIB, BENCH_SHAPES override defaults)
set -euo pipefail

rounds=${1:-7}
here=$(cd "$(dirname "$0")" && pwd)
recode=${KIRLET_RECODE:-$here/../build/bin/kirlet-recode}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/kirlet-recode-bench}
mib=${BENCH_MIB:-256}
shapes=${BENCH_SHAPES:-prose prose-20pct-trailing all-trailing lines-255 lines-280-cut 3-byte-lines cr-only ascii}
jobs=$(nproc)
out=$work/out.txt
[[ -x "$recode" ]] || { echo "build kirlet-recode first ($recode)" >&2; exit 2; }
python3 "$here/make_shapes.py" "$work" "$mib"

# The code table as a tr translation, for comparison.
tr_from='\200-\205\206\207-\240\241-\246\247\250\340-\370'
tr_to='\300-\305\250\306-\337\340-\345\270\346\347-\377'
has_jobs=no
"$recode" --help 2>/dev/null | grep -q -- '--jobs' && has_jobs=yes

declare -A samples
run() { # name command... (standard output goes to $out)
    local name=$1
    shift
    rm -f "$out"
    local started ended
    started=$(date +%s%N)
    "$@" > "$out"
    ended=$(date +%s%N)
    samples[$name]+="$(((ended - started) / 1000)) "
}

median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { awk -v m="$(median <<< "${samples[$1]}")" -v b="$(median <<< "${samples[cat]}")" 'BEGIN { printf "%.2f", m / b }'; }
peak() { /usr/bin/time -f '%M' "$@" 2>&1 > "$out" | tail -n 1; }

printf '%s MiB per file, %d rounds, medians as ratios to cat of the same file; %d cores\n\n' "$mib" "$rounds" "$jobs"
printf '| %-22s | %8s | %8s | %8s | %8s | %6s | %6s | %8s |\n' content "1251 -j1" "1251 -j" "UTF-8 -j1" "UTF-8 -j" tr iconv "peak MiB"
printf '|%s|\n' "------------------------|----------|----------|-----------|----------|--------|--------|----------"
for shape in $shapes; do
    file=$work/$shape-${mib}m.txt
    samples=()
    cat "$file" > /dev/null # into the page cache
    for ((round = 0; round < rounds; ++round)); do
        run cat cat "$file"
        run one "$recode" -q $([[ $has_jobs == yes ]] && echo -j1) "$file"
        run oneU "$recode" -q -u $([[ $has_jobs == yes ]] && echo -j1) "$file"
        if [[ $has_jobs == yes ]]; then
            run all "$recode" -q -j "$jobs" "$file"
            run allU "$recode" -q -u -j "$jobs" "$file"
        fi
        run tr env LC_ALL=C tr "$tr_from" "$tr_to" < "$file"
        run iconv iconv -f CP866 -t CP1251 -c "$file"
    done
    all=-
    allU=-
    if [[ $has_jobs == yes ]]; then
        all=$(ratio all)
        allU=$(ratio allU)
    fi
    kib=$(peak "$recode" -q -u "$file")
    printf '| %-22s | %8s | %8s | %9s | %8s | %6s | %6s | %8.1f |\n' "$shape" "$(ratio one)" "$all" "$(ratio oneU)" \
        "$allU" "$(ratio tr)" "$(ratio iconv)" "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')"
done
printf '\ncat itself: %s ms for the last file\n' "$(awk -v m="$(median <<< "${samples[cat]}")" 'BEGIN { printf "%.1f", m / 1000 }')"

# One large file on all cores: into a file, into /dev/null and through a pipe, against -j 1.
if [[ $has_jobs == yes ]]; then
    big=$work/prose-1g.txt
    if [[ ! -s "$big" ]]; then
        for ((i = 0; i < 1024 / mib; ++i)); do cat "$work/prose-${mib}m.txt"; done > "$big"
    fi
    cat "$big" > /dev/null
    declare -A large=()
    time_ms() { local s e; s=$(date +%s%N); "$@"; e=$(date +%s%N); echo $(((e - s) / 1000)); }
    for ((round = 0; round < rounds; ++round)); do
        for jobs_now in 1 "$jobs"; do
            rm -f "$out"
            large[file$jobs_now]+="$(time_ms sh -c '"$0" -q -j "$1" "$2" > "$3"' "$recode" "$jobs_now" "$big" "$out") "
            large[null$jobs_now]+="$(time_ms sh -c '"$0" -q -j "$1" "$2" > /dev/null' "$recode" "$jobs_now" "$big") "
            large[pipe$jobs_now]+="$(time_ms sh -c '"$0" -q -j "$1" "$2" | cat > /dev/null' "$recode" "$jobs_now" "$big") "
        done
    done
    printf '\n1 GiB of prose, %d rounds, median ms (-j 1 / -j %d = speed-up)\n' "$rounds" "$jobs"
    for where in file null pipe; do
        one=$(median <<< "${large[${where}1]}")
        all=$(median <<< "${large[${where}${jobs}]}")
        awk -v w="$where" -v a="$one" -v b="$all" 'BEGIN { printf "  %-5s %8.0f %8.0f  %5.2fx\n", w, a / 1000, b / 1000, a / b }'
    done
fi
rm -f "$out"
