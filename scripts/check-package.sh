#!/usr/bin/env bash
# Builds the Debian package from build directory $1 and checks it and the files it installs.
set -euo pipefail
echo "package checks are not written yet"
