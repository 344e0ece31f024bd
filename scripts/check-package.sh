#!/usr/bin/env bash
# Builds the Debian packages from build directory $1 — kirlet-recode (the command) and, where the
# window is built, kirlet — and checks each: the files it holds, its dependencies (kirlet-recode's
# name no Qt or other desktop library), lintian (errors fail, warnings are shown), the desktop entry
# and AppStream metainfo, the bash completion, and that the programs of the extracted packages run.
# As root, the packages are then installed, tried and removed again (unless a kirlet package is
# installed already, which is left alone). Prints a few summary lines when everything passes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
out=$build/package
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
gui=$(sed -n 's/^KIRLET_GUI:BOOL=//p' "$build/CMakeCache.txt")
architecture=$(dpkg --print-architecture)

fail() {
    echo "check-package: $*" >&2
    exit 1
}

# Directories made while staging take the umask's permissions; the packages want 0755.
umask 022
rm -rf "$out"
cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake" > "$out.log" 2>&1 || { cat "$out.log"; exit 1; }
rm -f "$out.log"

packages=(kirlet-recode)
[[ "$gui" == ON ]] && packages+=(kirlet)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The files each package must hold, and those it must not (the other package's).
expected_kirlet_recode=(
    usr/bin/kirlet-recode
    usr/share/bash-completion/completions/kirlet-recode
    usr/share/man/man1/kirlet-recode.1.gz
    usr/share/man/ru/man1/kirlet-recode.1.gz
    usr/share/doc/kirlet-recode/copyright
    usr/share/doc/kirlet-recode/changelog.gz
)
expected_kirlet=(
    usr/bin/kirlet
    usr/share/applications/org.kirlet.Kirlet.desktop
    usr/share/metainfo/org.kirlet.Kirlet.metainfo.xml
    usr/share/icons/hicolor/scalable/apps/org.kirlet.Kirlet.svg
    usr/share/icons/hicolor/48x48/apps/org.kirlet.Kirlet.png
    usr/share/man/man1/kirlet.1.gz
    usr/share/man/ru/man1/kirlet.1.gz
    usr/share/doc/kirlet/copyright
    usr/share/doc/kirlet/changelog.gz
)

check_contents() {
    local package=$1 root=$2
    local -n expected=expected_${package//-/_}
    local file
    for file in "${expected[@]}"; do
        [[ -f "$root/$file" ]] || fail "$package lacks /$file"
    done
    # Nothing but what it is expected to hold (directories aside).
    local held
    held=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
    local extra
    extra=$(comm -23 <(echo "$held") <(printf '%s\n' "${expected[@]}" | sort) \
        | grep -v '^usr/share/icons/hicolor/[0-9x]*/apps/org.kirlet.Kirlet.png$' || true)
    [[ -z "$extra" ]] || fail "$package holds files of another: $extra"
}

for package in "${packages[@]}"; do
    deb=$out/${package}_${version}_${architecture}.deb
    [[ -f "$deb" ]] || fail "$deb was not made"
    root=$scratch/$package
    dpkg-deb -x "$deb" "$root"
    check_contents "$package" "$root"
    [[ "$(dpkg-deb -f "$deb" Package)" == "$package" ]] || fail "$deb is not the package $package"

    # Nothing the package installs for its users (programs, About box, menu entry, AppStream, manual
    # pages, copyright) names a placeholder address or page.
    placeholders=$(cd "$root" && grep -rlaE 'example\.(org|com|net)' usr/bin usr/share/applications \
        usr/share/metainfo usr/share/doc/*/copyright 2>/dev/null || true)
    [[ -z "$placeholders" ]] || fail "placeholder addresses in $package: $placeholders"
    for page in "$root"/usr/share/man/man1/*.gz "$root"/usr/share/man/ru/man1/*.gz; do
        ! zgrep -qE 'example\.(org|com|net)' "$page" || fail "a placeholder address in $page"
    done

    # Lintian says it should not run as root; that line is noise here.
    status=0
    lintian --fail-on error --display-info "$deb" > "$scratch/lintian.all" 2>&1 || status=$?
    grep -v 'running with root privileges' "$scratch/lintian.all" > "$scratch/lintian.$package" || true
    [[ -s "$scratch/lintian.$package" ]] && cat "$scratch/lintian.$package"
    [[ $status -eq 0 ]] || fail "lintian found errors in $package"
done

# The command: the C and C++ libraries and the C library's translations, nothing of a desktop.
depends=$(dpkg-deb -f "$out/kirlet-recode_${version}_${architecture}.deb" Depends)
others=$(tr ',' '\n' <<< "$depends" | sed 's/^ *//; s/ .*//' | grep -vxE 'libc6|libstdc\+\+6|libgcc-s1|libc-l10n' || true)
[[ -z "$others" ]] || fail "kirlet-recode depends on more than the C and C++ libraries: $others"
grep -q 'libc-l10n' <<< "$depends" || fail "kirlet-recode does not depend on libc-l10n: $depends"

# The completion file where bash-completion looks for it, and bash takes it.
completion=$scratch/kirlet-recode/usr/share/bash-completion/completions/kirlet-recode
bash --norc --noprofile -c "source '$completion' && complete -p kirlet-recode" > /dev/null \
    || fail "bash does not take $completion"

printed=$("$scratch/kirlet-recode/usr/bin/kirlet-recode" --version | head -n 1)
[[ "$printed" == *" $version" ]] || fail "kirlet-recode --version printed '$printed'"

if [[ "$gui" == ON ]]; then
    root=$scratch/kirlet/usr
    depends=$(dpkg-deb -f "$out/kirlet_${version}_${architecture}.deb" Depends)
    grep -q 'kirlet-recode' <<< "$depends" && fail "kirlet depends on kirlet-recode, which it does not run"
    desktop-file-validate "$root/share/applications/org.kirlet.Kirlet.desktop"
    appstreamcli validate --no-net --no-color "$root/share/metainfo/org.kirlet.Kirlet.metainfo.xml" \
        > "$scratch/appstream" 2>&1 || { cat "$scratch/appstream"; exit 1; }
    echo "package: kirlet's desktop entry and metainfo ($(tail -n 1 "$scratch/appstream")) pass"
fi

# Installed, tried and removed, one test at a time on this machine; never over a kirlet someone
# installed.
installed="not tried (not root)"
if [[ $(id -u) -eq 0 ]]; then
    exec 9> /tmp/kirlet-package-test.lock
    flock -w 600 9 || fail "another package test holds /tmp/kirlet-package-test.lock"
    present=$(dpkg-query -W -f='${Package} ${Status}\n' kirlet kirlet-recode 2>/dev/null | grep ' installed$' || true)
    if [[ -n "$present" ]]; then
        installed="not tried: installed already ($(cut -d' ' -f1 <<< "$present" | xargs))"
    else
        debs=()
        for package in "${packages[@]}"; do
            debs+=("$out/${package}_${version}_${architecture}.deb")
        done
        apt-get install -y -q -o DPkg::Lock::Timeout=300 --no-install-recommends "${debs[@]}" \
            > "$scratch/install" 2>&1 || { cat "$scratch/install"; fail "the packages do not install"; }
        remove() { apt-get purge -y -q -o DPkg::Lock::Timeout=300 "${packages[@]}" > "$scratch/remove" 2>&1; }
        trap 'remove || true; rm -rf "$scratch"' EXIT
        [[ "$(/usr/bin/kirlet-recode --version | head -n 1)" == "$printed" ]] || fail "the installed kirlet-recode does not run"
        [[ "$(printf '\x90\xE9\r\n' | /usr/bin/kirlet-recode -u)" == $'Пр\r' ]] || fail "the installed kirlet-recode does not convert"
        bash --norc --noprofile -c 'source /usr/share/bash-completion/completions/kirlet-recode && complete -p kirlet-recode' \
            > /dev/null || fail "bash does not take the installed completion"
        man -w kirlet-recode > /dev/null 2>&1 || [[ -f /usr/share/man/man1/kirlet-recode.1.gz ]] \
            || fail "the manual page is not installed"
        if [[ "$gui" == ON ]]; then
            [[ -x /usr/bin/kirlet ]] || fail "the installed kirlet is missing"
        fi
        remove || { cat "$scratch/remove"; fail "the packages do not remove"; }
        trap 'rm -rf "$scratch"' EXIT
        for file in /usr/bin/kirlet-recode /usr/bin/kirlet /usr/share/bash-completion/completions/kirlet-recode \
            /usr/share/doc/kirlet-recode /usr/share/doc/kirlet; do
            [[ ! -e "$file" ]] || fail "$file is left after the packages were removed"
        done
        installed="installed, run and removed"
    fi
fi

for package in "${packages[@]}"; do
    deb=$out/${package}_${version}_${architecture}.deb
    echo "package: $deb ($(du -k "$deb" | cut -f1) KiB), lintian $(wc -l < "$scratch/lintian.$package") notes"
done
echo "package: kirlet-recode depends on $(dpkg-deb -f "$out/kirlet-recode_${version}_${architecture}.deb" Depends)"
echo "package: extracted kirlet-recode --version: $printed; bash completion in place; $installed"
