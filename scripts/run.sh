#!/usr/bin/env bash
# Installs what is missing, builds Кирлет and starts its window on the user's display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build > /dev/null
exec build/bin/kirlet
