#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds Кирлет and runs every test: the engine,
# command-line and window tests, the package check, then the same tests under the address and
# undefined-behaviour sanitizers, and the end-to-end tests of the real program in an X server of its
# own. Screenshots of the end-to-end tests go to build/test-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

echo "== format"
bash scripts/check-format.sh

echo "== build"
bash scripts/build.sh build
echo "== tests"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== package"
bash scripts/check-package.sh build

echo "== build with sanitizers"
bash scripts/build.sh build-asan -DKIRLET_SANITIZE=ON
echo "== tests with sanitizers"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE e2e
