# Helpers for the end-to-end tests: a private X server with a window manager, the real program in
# it, and xdotool to click and type as a user would. Source this file; call e2e_start first.
# The tests run with LC_ALL=C.UTF-8, so that Cyrillic window titles are found by name.

set -euo pipefail
export LC_ALL=C.UTF-8

E2E_NAME=${E2E_NAME:-$(basename "$0" .sh)}
E2E_ARTIFACTS=${E2E_ARTIFACTS:-$PWD/test-artifacts}
E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/kirlet-e2e.XXXXXX")
E2E_PIDS=()

e2e_log() { printf '[%s] %s\n' "$E2E_NAME" "$*" >&2; }
e2e_fail() {
    e2e_log "FAIL: $*"
    e2e_screenshot "failure" || true
    local log
    for log in "$E2E_TMP"/kirlet-*.log; do
        [[ -s "$log" ]] && { e2e_log "$log:"; cat "$log" >&2; }
    done
    exit 1
}

e2e_cleanup() {
    local pid
    for pid in "${E2E_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

# Polls a command for up to $1 seconds.
e2e_wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@" > /dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

e2e_wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }

# Starts Xvfb on a display it picks itself (a screen of E2E_SCREEN, 1024x768 by default), and
# openbox, and waits until both answer.
e2e_start() {
    local display_file=$E2E_TMP/display
    Xvfb -displayfd 7 -screen 0 "${E2E_SCREEN:-1024x768}x24" -nolisten tcp -noreset 7> "$display_file" 2> "$E2E_TMP/xvfb.log" &
    E2E_PIDS+=($!)
    e2e_wait_for 10 test -s "$display_file" || e2e_fail "Xvfb did not start"
    export DISPLAY=:$(head -n 1 "$display_file")
    e2e_wait_for 10 xdpyinfo || e2e_fail "Xvfb on $DISPLAY does not answer"
    openbox > "$E2E_TMP/openbox.log" 2>&1 &
    E2E_PIDS+=($!)
    e2e_wait_for 10 e2e_wm_ready || e2e_fail "openbox did not start"
    export XDG_RUNTIME_DIR=$E2E_TMP/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    # The program keeps a setting; a run of its own keeps it away from the user's.
    export XDG_CONFIG_HOME=$E2E_TMP/config
    export QT_QPA_PLATFORM=xcb
    mkdir -p "$E2E_ARTIFACTS"
    e2e_log "X server on $DISPLAY"
}

# Waits for a window whose title matches the regular expression $1 and prints its id.
e2e_window() {
    local pattern=$1 seconds=${2:-15} id=""
    local deadline=$((SECONDS + seconds))
    while ((SECONDS < deadline)); do
        id=$(xdotool search --onlyvisible --name "$pattern" 2> /dev/null | head -n 1 || true)
        [[ -n "$id" ]] && {
            echo "$id"
            return 0
        }
        sleep 0.1
    done
    return 1
}

e2e_no_window() { ! xdotool search --onlyvisible --name "$1" > /dev/null 2>&1; }

e2e_size() { xdotool getwindowgeometry "$1" | awk '/Geometry/ { print $2 }'; }

# Clicks at client coordinates x y of window id; $4 is the number of clicks (1 by default).
e2e_click() {
    xdotool mousemove --window "$1" "$2" "$3"
    sleep 0.2
    xdotool click --repeat "${4:-1}" --delay 80 1
    sleep 0.3
}

# Activates window id and types the keys that follow, as a user at the keyboard would.
e2e_key() {
    local window=$1
    shift
    xdotool windowactivate --sync "$window" > /dev/null 2>&1 || true
    xdotool key --clearmodifiers "$@"
    sleep 0.3
}

e2e_screenshot() {
    local file=$E2E_ARTIFACTS/$E2E_NAME-$1.png
    import -window root "$file" && e2e_log "screenshot $file"
}

# A picture of window id alone, with its frame, as the README shows it.
e2e_window_picture() {
    local file=$E2E_ARTIFACTS/$E2E_NAME-$2.png
    import -frame -window "$1" "$file" && e2e_log "picture $file"
}

# Starts kirlet in directory $1 with the rest as its environment; sets KIRLET_PID.
e2e_start_kirlet() {
    local directory=$1
    shift
    (cd "$directory" && exec env "$@" "$KIRLET" > "$E2E_TMP/kirlet-$BASHPID.log" 2>&1) &
    KIRLET_PID=$!
    E2E_PIDS+=("$KIRLET_PID")
}

# The client area's top-left corner on the screen: "X Y".
e2e_client_origin() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }'
}

# The frame's top-left corner on the screen, as the window manager placed it: "X Y".
e2e_frame_origin() {
    local x y left top
    read -r x y < <(e2e_client_origin "$1")
    read -r left top < <(xprop -id "$1" _NET_FRAME_EXTENTS | awk -F'[=,]' '{ print $2 + 0, $4 + 0 }')
    echo $((x - left)) $((y - top))
}

# The height of the frame's top edge (the title bar), from the window manager.
e2e_title_height() { xprop -id "$1" _NET_FRAME_EXTENTS | awk -F'[=,]' '{ print $4 + 0 }'; }

# The geometry "W H X Y" of the program's popup menu on the screen while one is shown. Qt names its
# popup windows after the application and keeps them, unmapped, once they have closed.
e2e_popup_geometry() {
    local id
    for id in $(xwininfo -root -children | awk '/"Kirlet": \("kirlet" "Kirlet"\)/ { print $1 }'); do
        if xwininfo -id "$id" | grep -q 'Map State: IsViewable'; then
            xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
                                      /Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h, x, y }'
            return 0
        fi
    done
    return 1
}
e2e_popup_shown() { [[ -n $(e2e_popup_geometry) ]]; }
e2e_no_popup() { ! e2e_popup_shown; }

# A row of a table test: runs the check, notes a failure and goes on; e2e_checked ends the test,
# failing when any row failed.
E2E_FAILED=()
e2e_row() {
    local name=$1
    shift
    if "$@"; then
        e2e_log "row ok: $name"
    else
        e2e_log "ROW FAILED: $name"
        E2E_FAILED+=("$name")
    fi
}
e2e_checked() {
    ((${#E2E_FAILED[@]} == 0)) || e2e_fail "failed rows: ${E2E_FAILED[*]}"
    e2e_log "ok"
}

# Runs the screenshot probe; see probe.cpp for what it answers.
e2e_probe() { "$PROBE" "$@"; }

KIRLET_CAPTION='^Кирлет  ТЕКСТОВЫХ  файлов \(WP 4\.2 -> Windows\)$'

# A stand-in for the desktop's opener that records each argument it is given in $E2E_TMP/opened;
# prints the directory to put first on the PATH of the program.
e2e_recording_opener() {
    local opener=$E2E_TMP/opener
    mkdir -p "$opener"
    cat > "$opener/xdg-open" << SCRIPT
#!/bin/sh
for argument in "\$@"; do printf '%s\n' "\$argument" >> "$E2E_TMP/opened"; done
SCRIPT
    chmod +x "$opener/xdg-open"
    echo "$opener"
}

# What the program put on the clipboard (Ctrl+C), as it serves it while it runs.
# A large file that reads fast, made sparse: but for a MiB of line-less text (x) where the detector
# looks (the start, the end, and a third and two thirds of the way), so that the program converts it
# and does not leave it alone as binary.
e2e_sparse_text() { # file size
    local file=$1 size=$2 at
    truncate -s "$size" "$file"
    for at in 0 $((size / 3 - (1 << 19))) $((2 * size / 3 - (1 << 19))) $((size - (1 << 20))); do
        head -c $((1 << 20)) /dev/zero | tr '\0' x |
            dd of="$file" bs=1M seek="$at" oflag=seek_bytes conv=notrunc iflag=fullblock status=none
    done
}

e2e_clipboard() { xclip -o -selection clipboard 2> /dev/null; }
# Waits until the clipboard holds exactly $1.
e2e_clipboard_is() { e2e_wait_for 5 test "$(e2e_clipboard)" == "$1"; }
