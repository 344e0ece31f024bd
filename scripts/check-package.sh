#!/usr/bin/env bash
# Builds the Debian package from build directory $1 and checks it and the files it installs:
# the desktop entry, the AppStream metainfo, lintian (errors fail, warnings are shown), the bash
# completion, and that the programs of the extracted package run. Prints a few summary lines when everything passes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
out=$build/package
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

# Directories made while staging take the umask's permissions; the package wants 0755.
umask 022
rm -rf "$out"
cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake" > "$out.log" 2>&1 || { cat "$out.log"; exit 1; }
deb=$out/kirlet_${version}_$(dpkg --print-architecture).deb
[[ -f "$deb" ]] || { echo "check-package: $deb was not made" >&2; cat "$out.log"; exit 1; }
rm -f "$out.log"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
root=$scratch/root/usr

desktop-file-validate "$root/share/applications/org.kirlet.Kirlet.desktop"
appstreamcli validate --no-net --no-color "$root/share/metainfo/org.kirlet.Kirlet.metainfo.xml" > "$scratch/appstream" 2>&1 \
    || { cat "$scratch/appstream"; exit 1; }

# Nothing the package installs for its users (programs, About box, menu entry, AppStream, manual
# pages) names a placeholder address or page.
if grep -rlaE 'example\.(org|com|net)' "$root/bin" "$root/share/applications" "$root/share/metainfo" \
    "$root/share/doc/kirlet/copyright"; then
    echo "check-package: placeholder addresses in the files above" >&2
    exit 1
fi
for page in "$root"/share/man/man1/*.gz "$root"/share/man/ru/man1/*.gz; do
    ! zgrep -qE 'example\.(org|com|net)' "$page" || { echo "check-package: a placeholder address in $page" >&2; exit 1; }
done

# Lintian says it should not run as root; that line is noise here.
status=0
lintian --fail-on error --display-info "$deb" > "$scratch/lintian.all" 2>&1 || status=$?
grep -v 'running with root privileges' "$scratch/lintian.all" > "$scratch/lintian" || true
[[ -s "$scratch/lintian" ]] && cat "$scratch/lintian"
[[ $status -eq 0 ]] || { echo "check-package: lintian found errors" >&2; exit 1; }

# The completion file where bash-completion looks for it, and bash takes it.
completion=$root/share/bash-completion/completions/kirlet-recode
[[ -f "$completion" ]] || { echo "check-package: the package lacks $completion" >&2; exit 1; }
bash --norc --noprofile -c "source '$completion' && complete -p kirlet-recode" > /dev/null \
    || { echo "check-package: bash does not take $completion" >&2; exit 1; }

printed=$("$root/bin/kirlet-recode" --version | head -n 1)
[[ "$printed" == *" $version" ]] || { echo "check-package: kirlet-recode --version printed '$printed'" >&2; exit 1; }

echo "package: $deb ($(du -k "$deb" | cut -f1) KiB)"
echo "package: desktop entry, metainfo ($(tail -n 1 "$scratch/appstream")) and lintian ($(wc -l < "$scratch/lintian") notes) pass"
echo "package: extracted kirlet-recode --version: $printed; bash completion in place"
