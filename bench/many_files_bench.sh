#!/usr/bin/env bash
# Times kirlet-recode on many small files against cp, alternating them in every round:
#   kirlet-recode -d NEW  FILES...   against  cp -r SRC NEW     (into an empty directory)
#   kirlet-recode -d OLD  FILES...   against  cp -rT SRC OLD    (over existing files)
# each with -j 1 and with the default jobs (every processor), and prints medians and ratios to cp.
#   bench/many_files_bench.sh [ROUNDS]   (KIRLET_RECODE, BENCH_DIR, BENCH_FILES, BENCH_KIB override;
#   BASELINE=path/to/an/older/kirlet-recode adds its runs to the same rounds)
set -euo pipefail

rounds=${1:-7}
here=$(cd "$(dirname "$0")" && pwd)
recode=${KIRLET_RECODE:-$here/../build/bin/kirlet-recode}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/kirlet-many-files-bench}
files=${BENCH_FILES:-5000}
kib=${BENCH_KIB:-2}
baseline=${BASELINE:-}
[[ -x "$recode" ]] || { echo "build kirlet-recode first ($recode)" >&2; exit 2; }
[[ -z "$baseline" || -x "$baseline" ]] || { echo "no such program: $baseline" >&2; exit 2; }

src=$work/src
if [[ ! -f "$src/.complete-$files-$kib" ]]; then
    echo "generating $files files of $kib KiB in $src" >&2
    rm -rf "$src"
    mkdir -p "$src"
    python3 - "$src" "$files" "$kib" <<'PY'
import random, sys
path, count, kib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(1988)
letters = bytes(list(range(0x80, 0xA9)) + list(range(0xE0, 0xF9)))
words = [bytes(random.choice(letters) for _ in range(random.randint(1, 11))) for _ in range(3000)]
for i in range(count):
    text = bytearray()
    while len(text) < kib * 1024:
        text += b" ".join(random.choice(words) for _ in range(random.randint(0, 12))) + b"\r\n"
    with open(f"{path}/f{i:05d}.txt", "wb") as f:
        f.write(text[: kib * 1024])
PY
    touch "$src/.complete-$files-$kib"
fi
# The file names, for kirlet-recode to be given like cp -r finds them.
mapfile -t names < <(cd "$src" && ls -- *.txt)
sources=("${names[@]/#/$src/}")

declare -A samples
run() { # name command...
    local name=$1
    shift
    sync
    local started ended
    started=$(date +%s%N)
    "$@" > /dev/null
    ended=$(date +%s%N)
    samples[$name]+="$(( (ended - started) / 1000 )) "
}

fresh() { rm -rf "$work/new"; mkdir "$work/new"; }
new_cp() { rm -rf "$work/new"; }  # cp -r makes the directory itself
existing() { [[ -d "$work/old" ]] || { mkdir -p "$work/old"; cp -rT "$src" "$work/old"; }; }

# Each build with -j 1 and with the default jobs: prepare, what the destination holds, the destination.
each_program() {
    local prepare=$1 holds=$2 destination=$3 program binary
    for program in ${baseline:+baseline} kirlet-recode; do
        binary=$recode
        [[ $program == baseline ]] && binary=$baseline
        $prepare; run "$program -j 1 ($holds)" "$binary" -q -j 1 -d "$destination" "${sources[@]}"
        $prepare; run "$program -j ($holds)" "$binary" -q -d "$destination" "${sources[@]}"
    done
}

for ((round = 1; round <= rounds; ++round)); do
    new_cp; run "cp -r (new)" cp -r "$src" "$work/new"
    each_program fresh new "$work/new"
    existing; run "cp -rT (existing)" cp -rT "$src" "$work/old"
    each_program existing existing "$work/old"
    echo "round $round of $rounds done" >&2
done

# Per command: the median time and its spread (lowest to highest); the ratio of each round's time to
# the peer's in the same round, its median and spread, so that a busy moment of a shared machine
# weighs on both sides of a ratio alike.
stats() { tr ' ' '\n' <<< "$1" | grep . | sort -g | awk '{a[NR]=$1} END {printf "%s %s %s\n", a[int((NR+1)/2)], a[1], a[NR]}'; }
ratios() { paste -d' ' <(tr ' ' '\n' <<< "$1" | grep .) <(tr ' ' '\n' <<< "$2" | grep .) | awk '{printf "%.4f ", $1 / $2}'; }
echo "$files files of $kib KiB, $rounds rounds, $(nproc) processors; medians (lowest-highest)"
printf '%-32s %22s %20s\n' command ms "ratio to peer"
for pair in "new:cp -r (new)" "existing:cp -rT (existing)"; do
    kind=${pair%%:*}
    peer=${pair#*:}
    names=("$peer")
    for program in ${baseline:+baseline} kirlet-recode; do
        names+=("$program -j 1 ($kind)" "$program -j ($kind)")
    done
    for name in "${names[@]}"; do
        read -r ms low high < <(stats "${samples[$name]}")
        read -r ratio rlow rhigh < <(stats "$(ratios "${samples[$name]}" "${samples[$peer]}")")
        awk -v name="$name" -v ms="$ms" -v low="$low" -v high="$high" -v r="$ratio" -v rl="$rlow" -v rh="$rhigh" \
            'BEGIN { printf "%-32s %7.1f (%6.1f-%6.1f) %6.2f (%4.2f-%4.2f)\n", name, ms / 1000, low / 1000, high / 1000, r, rl, rh }'
    done
done
