#!/usr/bin/env bash
# Shared steps of the end-to-end tests: a private X server with a window manager, the real
# program started from a copy of the executable, and checks made from outside as a user would.
set -euo pipefail

E2E_WORK=$(mktemp -d /tmp/vistrel-e2e.XXXXXX)
# Whatever the program or Qt keeps in the user's folders goes to the test's own.
export HOME="$E2E_WORK/home" XDG_CONFIG_HOME="$E2E_WORK/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
E2E_PIDS=()
APP_PID=

# A home of its own: Qt keeps the file dialog's last directory and history in the user's
# configuration, which the other tests running at the same time rewrite.
export HOME="$E2E_WORK/home" XDG_CONFIG_HOME="$E2E_WORK/home/.config" XDG_CACHE_HOME="$E2E_WORK/home/.cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"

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

# Ends the test as skipped (ctest's SKIP_RETURN_CODE), saying why: what it needs is not there.
skip() {
    echo "SKIP: $*"
    exit 77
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
    openbox --sm-disable >"$E2E_WORK/openbox.log" 2>&1 &
    E2E_PIDS+=($!)
    wait_for xprop -root _NET_SUPPORTING_WM_CHECK || fail "openbox did not start"
    timeout=50 wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
        fail "openbox did not take the screen"
}

# Copies the executable into its own directory (the settings file lives beside it) and starts it
# in APP_WORKING_DIR (default /), with the given settings file if any. Sets APP_DIR and APP_PID.
launch_app() {
    APP_DIR="$E2E_WORK/app"
    mkdir -p "$APP_DIR"
    cp "$VISTREL_EXE" "$APP_DIR/vistrel"
    if [ -n "${1:-}" ]; then
        printf '%s' "$1" >"$APP_DIR/vistrel.ini"
    fi
    (cd "${APP_WORKING_DIR:-/}" && exec "$APP_DIR/vistrel" >"$E2E_WORK/app.log" 2>&1) &
    APP_PID=$!
}

# launch_app, then waits for the window's caption; sets APP_WINDOW (the client window) as well.
start_app() {
    launch_app "$@"
    wait_for xdotool search --all --pid "$APP_PID" --name '^X:' || fail "no window titled X:… appeared"
    APP_WINDOW=$(xdotool search --all --pid "$APP_PID" --name '^X:' | head -n 1)
}

window_title() { xdotool getwindowname "$APP_WINDOW"; }

# Outer frame geometry of a window (default: the main window) as "x y width height": the geometry
# of the client's ancestor that is a child of the root window (the window manager's frame; the
# client itself when it has none). `xwininfo -frame -id` would describe the client, as -frame only
# matters when picking by mouse.
frame_geometry() {
    local window=${1:-$APP_WINDOW} tree
    while tree=$(xwininfo -tree -id "$window") && ! grep -q 'Parent window id: .*(the root window)' <<<"$tree"; do
        window=$(awk '/Parent window id:/ {print $4}' <<<"$tree")
    done
    xwininfo -id "$window" | awk '
        /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2}
        END {print x, y, w, h}'
}

net_wm_state() { xprop -id "$APP_WINDOW" _NET_WM_STATE; }

# Waits for the program to end and checks its exit code.
expect_exit() {
    local expected=$1 code=0
    # Generous: under the sanitizers the leak check at exit takes seconds on a busy machine.
    timeout=200 wait_for sh -c "! kill -0 $APP_PID" || fail "the program did not end"
    wait "$APP_PID" || code=$?
    APP_PID=
    [ "$code" -eq "$expected" ] || fail "exit code $code, expected $expected"
}

# Client area as "x y width height".
client_geometry() {
    xwininfo -id "$APP_WINDOW" | awk '
        /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2}
        END {print x, y, w, h}'
}

title_is() { [ "$(window_title)" = "$1" ]; }

has_state() { net_wm_state | grep -q "$1"; }
not_above() { ! has_state _NET_WM_STATE_ABOVE; }

# The program's visible windows whose whole title matches an extended regular expression, one id
# a line; fails when none does. (xdotool's own name search ignores case, and menus are "vistrel".)
windows_titled() {
    local window found=1
    for window in $(xdotool search --all --onlyvisible --pid "$APP_PID" --name .); do
        if [[ "$(xdotool getwindowname "$window")" =~ ^($1)$ ]]; then
            echo "$window"
            found=0
        fi
    done
    return "$found"
}

# The first of the program's windows whose whole title matches an extended regular expression, case
# and all: xdotool's own name search ignores case, and Qt's helper windows are called "vistrel".
app_window_titled() {
    local window
    for window in $(xdotool search --all --pid "$APP_PID" --name . 2>/dev/null); do
        if [[ "$(xdotool getwindowname "$window" 2>/dev/null)" =~ ^($1)$ ]]; then
            echo "$window"
            return 0
        fi
    done
    return 1
}

# Whether a window (default: the main window) has the keyboard focus. The window manager may call
# a window active before the X server gives it the keyboard; keys sent in between go elsewhere.
has_keyboard() { [ "$(xdotool getwindowfocus)" = "${1:-$APP_WINDOW}" ]; }

# Sends keys to the program's window once it has the keyboard, asking the window manager to focus
# it first as a user's click would.
press() {
    xdotool windowactivate --sync "$APP_WINDOW"
    wait_for has_keyboard || fail "the window did not get the keyboard focus (it is on $(xdotool getwindowfocus))"
    xdotool key "$@"
}

# Paints a 256×256 tile over the whole screen: red is the screen column and green the screen row,
# both mod 256, blue is (3·red + 5·green) mod 256. An area up to 256 pixels wide and high shows
# each colour once, and blue tells a pattern pixel from anything the program draws.
paint_coordinate_pattern() {
    local tile=$E2E_WORK/tile.png
    convert -size 256x256 xc: \( +clone -fx 'i/255' \) \( +clone -fx 'j/255' \) \
        \( +clone -fx '((3*i+5*j)%256)/255' \) -delete 0 -combine "$tile"
    # display exits with 1 once it has set the root background.
    display -window root "$tile" >/dev/null 2>&1 || true
}

# Pixels of a region of an image as lines "r g b", row by row.
region_pixels() { convert "$1" -crop "$2" +repage -depth 8 rgb:- | od -An -v -tu1 -w3; }

# The view in a screenshot, as "x y width height" on the screen: the client area's rows and columns
# that show pattern pixels, from the first to the last. At a fractional scale factor Qt may leave
# the last column or row of a window unpainted, so a row counts when all but its two outermost
# pixels show the pattern. Fails when no row does.
view_region() {
    local cx cy cw ch
    read -r cx cy cw ch < <(client_in_shot)
    region_pixels "$1" "${cw}x${ch}+${cx}+${cy}" | awk -v w="$cw" -v cx="$cx" -v cy="$cy" '
        {
            x = (NR - 1) % w; y = int((NR - 1) / w); last = y
            pattern = ($3 - 3 * $1 - 5 * $2) % 256 == 0
            if (pattern) { count[y]++ } else { other[y, x] = 1 }
        }
        END {
            for (y = 0; y <= last; y++) if (count[y] >= w - 2) { if (top == "") top = y; bottom = y }
            if (top == "") exit 1
            for (x = 0; x < w; x++) {
                whole = 1
                for (y = top; y <= bottom && whole; y++) if ((y, x) in other) whole = 0
                if (whole) { if (left == "") left = x; right = x }
            }
            if (left == "") exit 1
            print cx + left, cy + top, right - left + 1, bottom - top + 1
        }'
}

# Checks that the view in a screenshot shows the pattern magnified ZOOM times around the pointer
# (PX, PY): with W×H the view, view pixel (X, Y) shows screen pixel
# (PX − (W div 2) div ZOOM + X div ZOOM, PY − (H div 2) div ZOOM + Y div ZOOM), so every screen
# pixel is an exact ZOOM×ZOOM block from the view's top-left and the pointer's pixel is under the
# view's centre; and, when REGION is given, that the view lies there. Otherwise says what differs.
view_shows() {
    local shot=$1 zoom=$2 px=$3 py=$4 region vx vy vw vh
    region=$(view_region "$shot") || { echo "no view showing the pattern"; return 1; }
    if [ -n "${5:-}" ] && [ "$region" != "$5" ]; then
        echo "the view is at $region, expected $5"
        return 1
    fi
    read -r vx vy vw vh <<<"$region"
    region_pixels "$shot" "${vw}x${vh}+${vx}+${vy}" |
        awk -v w="$vw" -v h="$vh" -v z="$zoom" -v px="$px" -v py="$py" -v at="$region" '
        function mod256(v) { v %= 256; return v < 0 ? v + 256 : v }
        BEGIN { ox = px - int(int(w / 2) / z); oy = py - int(int(h / 2) / z) }
        {
            x = (NR - 1) % w; y = int((NR - 1) / w)
            sx = ox + int(x / z); sy = oy + int(y / z)
            want = mod256(sx) " " mod256(sy) " " mod256(3 * sx + 5 * sy)
            got = $1 " " $2 " " $3
            if (got != want && !bad++) first = sprintf("(%d,%d) is %s, not %s", x, y, got, want)
        }
        END {
            if (bad) {
                printf "view %s at zoom %d around (%d,%d): %d pixels differ, first %s\n",
                    at, z, px, py, bad, first
                exit 1
            }
        }'
}

# A screenshot for the view checks, and where the client area lies in it. A test whose screen an X
# screenshot cannot see takes its shot of the window instead.
take_shot() { import -window root "$1"; }
client_in_shot() { client_geometry; }

# Waits until a screenshot's view is as view_shows says; fails with its last report.
expect_view() {
    local shot=$E2E_WORK/screen.png tries=30 report
    until take_shot "$shot" && report=$(view_shows "$shot" "$@"); do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "$report"
        sleep 0.1
    done
}
