#!/usr/bin/env bash
# The window's whole-directory command against kirlet-recode -d, on 200 files of 1 MiB by default:
#   bench/window_bench.sh [FILES] [MIB] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build-bench -DKIRLET_BENCHMARKS=ON -DKIRLET_TESTS=OFF > /dev/null
XDG_RUNTIME_DIR=$(mktemp -d) build-bench/bin/kirlet_window_bench build-bench/bin/kirlet-recode "$@"
