#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Кирлет need.
# Installs only what is missing and prints nothing when everything is already there.
set -euo pipefail

packages=(
    # build
    g++ make cmake pkg-config git clang-format
    # engine and command-line tests, benchmark
    libgtest-dev libgmock-dev libbenchmark-dev time
    # the system's reasons in the user's language; the locales the command-line tests speak in
    libc-l10n locales
    # the encoding detector's model (Russian prose to learn from) and its accuracy benchmark's peers
    python3 fortunes-ru uchardet enca
    # texts that are Russian in no encoding, for the same benchmark
    fortunes-de fortunes-es fortunes-pl fortunes-cs wfrench
    # desktop program
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev libxcb1-dev
    fonts-dejavu-core fonts-liberation2 xdg-utils
    # end-to-end tests in a real X server
    xvfb xauth x11-utils xdotool openbox imagemagick xclip
    # tests of ACLs and extended attributes kept, and of a FAT volume (through FUSE)
    acl attr fusefat dosfstools
    # packaging checks
    desktop-file-utils appstream lintian dpkg-dev fakeroot file
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
