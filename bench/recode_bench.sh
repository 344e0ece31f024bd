#!/usr/bin/env bash
# Times kirlet-recode on every shape of line, with Windows-1251 and UTF-8 output, with one job and
# with the default number, into a file (against cat, tr and iconv), through a pipe (against
# cat | cat) and into /dev/null (against cat), the commands alternating in every round; prints
# medians as ratios to the peer of the same destination, the default's own ratio to one job, and the
# peak memory.
#   bench/recode_bench.sh [ROUNDS]
# KIRLET_RECODE, BENCH_DIR, BENCH_MIB, BENCH_SHAPES, BENCH_WHERE (file pipe null) override defaults;
# BENCH_PEERS=no leaves tr and iconv out.
set -euo pipefail

rounds=${1:-7}
here=$(cd "$(dirname "$0")" && pwd)
recode=${KIRLET_RECODE:-$here/../build/bin/kirlet-recode}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/kirlet-recode-bench}
mib=${BENCH_MIB:-256}
shapes=${BENCH_SHAPES:-prose prose-20pct-trailing all-trailing lines-255 lines-280-cut 3-byte-lines cr-only ascii}
wheres=${BENCH_WHERE:-file pipe null}
peers=${BENCH_PEERS:-yes}
out=$work/out.txt
[[ -x "$recode" ]] || { echo "build kirlet-recode first ($recode)" >&2; exit 2; }
python3 "$here/make_shapes.py" "$work" "$mib"

# The code table as a tr translation, for comparison.
tr_from='\200-\205\206\207-\240\241-\246\247\250\340-\370'
tr_to='\300-\305\250\306-\337\340-\345\270\346\347-\377'
one_job=()
"$recode" --help 2>/dev/null | grep -q -- '--jobs' && one_job=(-j1)

declare -A samples
# Runs the command with its standard output sent where the destination says, and keeps its time.
run() { # where name command...
    local where=$1 name=$2
    shift 2
    rm -f "$out"
    local started ended
    started=$(date +%s%N)
    case $where in
    file) "$@" > "$out" ;;
    pipe) "$@" | cat > /dev/null ;;
    null) "$@" > /dev/null ;;
    esac
    ended=$(date +%s%N)
    samples[$where/$name]+="$(((ended - started) / 1000)) "
}

median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# The median of a over the median of b, of the same destination.
ratio() { # where a b
    awk -v m="$(median <<< "${samples[$1/$2]}")" -v b="$(median <<< "${samples[$1/$3]}")" \
        'BEGIN { printf "%.2f", m / b }'
}
peak() { /usr/bin/time -f '%M' "$@" 2>&1 > "$out" | tail -n 1; }

declare -A table
slower=()
for shape in $shapes; do
    file=$work/$shape-${mib}m.txt
    samples=()
    cat "$file" > /dev/null # into the page cache
    for ((round = 0; round < rounds; ++round)); do
        for where in $wheres; do
            run "$where" cat cat "$file"
            run "$where" one "$recode" -q "${one_job[@]}" "$file"
            run "$where" default "$recode" -q "$file"
            run "$where" oneU "$recode" -q -u "${one_job[@]}" "$file"
            run "$where" defaultU "$recode" -q -u "$file"
            if [[ $where == file && $peers == yes ]]; then
                run file tr env LC_ALL=C tr "$tr_from" "$tr_to" < "$file"
                run file iconv iconv -f CP866 -t CP1251 -c "$file"
            fi
        done
    done
    kib=$(peak "$recode" -q -u "$file")
    for where in $wheres; do
        speeds=()
        for pair in "default one" "defaultU oneU"; do
            # shellcheck disable=SC2086
            speeds+=("$(ratio "$where" $pair)")
            if awk -v s="${speeds[-1]}" 'BEGIN { exit !(s > 1.10) }'; then
                slower+=("$where, $shape, ${pair%% *}: ${speeds[-1]} of one job")
            fi
        done
        row=$(printf '| %-22s | %8s | %9s | %9s | %10s | %6s | %9s' "$shape" "$(ratio "$where" one cat)" \
            "$(ratio "$where" default cat)" "$(ratio "$where" oneU cat)" "$(ratio "$where" defaultU cat)" \
            "${speeds[0]}" "${speeds[1]}")
        if [[ $where == file && $peers == yes ]]; then
            row+=$(printf ' | %6s | %6s' "$(ratio file tr cat)" "$(ratio file iconv cat)")
        fi
        row+=$(awk -v k="$kib" 'BEGIN { printf " | %8.1f |", k / 1024 }')
        table[$where]+="$row"$'\n'
    done
    printf '%s: cat %s ms into a file\n' "$shape" \
        "$(awk -v m="$(median <<< "${samples[${wheres%% *}/cat]}")" 'BEGIN { printf "%.1f", m / 1000 }')" >&2
done

printf '%s MiB per file, %d rounds, %d cores; medians as ratios to the peer of the same destination\n' \
    "$mib" "$rounds" "$(nproc)"
printf '(-j 1 and the default number of jobs; "dflt/1": the default against one job)\n'
for where in $wheres; do
    case $where in
    file) printf '\ninto a file, against cat > FILE\n' ;;
    pipe) printf '\nthrough a pipe, against cat | cat\n' ;;
    null) printf '\ninto /dev/null, against cat > /dev/null\n' ;;
    esac
    header="| content                | 1251 -j1 | 1251 dflt | UTF-8 -j1 | UTF-8 dflt | dflt/1 | -u dflt/1"
    rule="|------------------------|----------|-----------|-----------|------------|--------|-----------"
    if [[ $where == file && $peers == yes ]]; then
        header+=" |     tr |  iconv"
        rule+="|--------|--------"
    fi
    printf '%s | peak MiB |\n%s|----------|\n' "$header" "$rule"
    printf '%s' "${table[$where]}"
done
if ((${#slower[@]} > 0)); then
    printf '\nthe default slower than one job by more than a tenth:\n'
    printf '  %s\n' "${slower[@]}"
fi
rm -f "$out"
