#!/usr/bin/env bash
# Shared steps of the end-to-end tests: a private X server with a window manager, the real
# program started from a copy of the executable, and checks made from outside as a user would.
set -euo pipefail

E2E_WORK=$(mktemp -d /tmp/vistrel-e2e.XXXXXX)
E2E_PIDS=()
APP_PID=

e2e_cleanup() {
    local pid
    for pid in "${APP_PID:-}" "${E2E_PIDS[@]}"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
    for pid in "${APP_PID:-}" "${E2E_PIDS[@]}"; do
        [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
    done
    rm -rf "$E2E_WORK"
}
trap e2e_cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Waits until "$@" succeeds, for at most $timeout tenths of a second (default 100).
wait_for() {
    local tries=${timeout:-100}
    until "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

# Starts Xvfb on a free display (-noreset: the pointer stays put when clients leave) and openbox.
start_desktop() {
    local size=${1:-1024x768x24}
    exec {fd}<> <(:)
    Xvfb -displayfd "$fd" -screen 0 "$size" -nolisten tcp -noreset >"$E2E_WORK/xvfb.log" 2>&1 &
    E2E_PIDS+=($!)
    local number
    read -r -t 10 number <&"$fd" || fail "Xvfb did not start: $(cat "$E2E_WORK/xvfb.log")"
    exec {fd}>&-
    export DISPLAY=":$number"
    HOME="$E2E_WORK" openbox --sm-disable >"$E2E_WORK/openbox.log" 2>&1 &
    E2E_PIDS+=($!)
    wait_for xprop -root _NET_SUPPORTING_WM_CHECK || fail "openbox did not start"
    timeout=50 wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
        fail "openbox did not take the screen"
}

# Copies the executable into its own directory (the settings file lives beside it) and starts it.
# Sets APP_DIR, APP_PID and APP_WINDOW (the client window).
start_app() {
    APP_DIR="$E2E_WORK/app"
    mkdir -p "$APP_DIR"
    cp "$VISTREL_EXE" "$APP_DIR/vistrel"
    if [ -n "${1:-}" ]; then
        printf '%s' "$1" >"$APP_DIR/vistrel.ini"
    fi
    (cd / && exec "$APP_DIR/vistrel" >"$E2E_WORK/app.log" 2>&1) &
    APP_PID=$!
    wait_for xdotool search --pid "$APP_PID" --name '^X:' || fail "no window titled X:… appeared"
    APP_WINDOW=$(xdotool search --pid "$APP_PID" --name '^X:' | head -n 1)
}

window_title() { xdotool getwindowname "$APP_WINDOW"; }

# Outer frame geometry as "x y width height".
frame_geometry() {
    xwininfo -frame -id "$APP_WINDOW" | awk '
        /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2}
        END {print x, y, w, h}'
}

net_wm_state() { xprop -id "$APP_WINDOW" _NET_WM_STATE; }

# Waits for the program to end and checks its exit code.
expect_exit() {
    local expected=$1 code=0
    timeout=50 wait_for sh -c "! kill -0 $APP_PID" || fail "the program did not end"
    wait "$APP_PID" || code=$?
    APP_PID=
    [ "$code" -eq "$expected" ] || fail "exit code $code, expected $expected"
}

# Paints a known pattern over the whole screen as the root window's background.
paint_pattern() {
    local pattern=$E2E_WORK/pattern.png
    convert -size "${1:-1024x768}" xc: -fx "$2" "$pattern"
    display -window root "$pattern" >/dev/null 2>&1
}
