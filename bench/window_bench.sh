#!/usr/bin/env bash
# The window's whole-directory command against kirlet-recode -d (on all cores, as it runs by default
# and as the window converts, and one file at a time). Without arguments it times both
# cases of the README's table, 10,000 files of 2 KiB and 200 files of 1 MiB; with them, one case:
#   bench/window_bench.sh [FILES SIZE [ROUNDS]]      (SIZE in MiB, or with K or M: 2K, 1M)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIRLET_BENCHMARKS=ON -DKIRLET_TESTS=OFF > /dev/null
cmake --build "$build" -j "${BENCH_JOBS:-6}" --target kirlet_window_bench kirlet-recode > /dev/null
# A session of its own: no lock of a running copy, no settings of the user's (such as UTF-8 output).
session=$(mktemp -d)
trap 'rm -rf "$session"' EXIT
mkdir -m 700 "$session/runtime"
run() {
    XDG_RUNTIME_DIR=$session/runtime XDG_CONFIG_HOME=$session/config \
        "$build/bin/kirlet_window_bench" "$build/bin/kirlet-recode" "$@"
}
if (($# == 0)); then
    run 10000 2K 5
    run 200 1M 5
else
    run "$@"
fi
