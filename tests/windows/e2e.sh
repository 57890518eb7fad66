#!/usr/bin/env bash
# The whole Windows program, vistrel.exe, under 64-bit Wine on a private Xvfb with openbox, used as
# a user uses it and checked from outside: the window and its icon, the caption, the view at zoom 1,
# 4 and 2 against a known background, the colour on the clipboard (in three formats, and as the mean
# of a sample square), the caption while measuring, the shortcuts, the settings file beside the
# executable (in a folder whose name no ANSI code page holds), the end of the session and the error
# box.
#   VISTREL_EXE=.../vistrel.exe WINEPREFIX=.../prefix tests/windows/e2e.sh
# The prefix is made on first use and kept; it must be one no other Wine program is using. The
# window probe (window_probe.exe) is built beside vistrel.exe.
source "$(dirname "$0")/../e2e/lib.sh"

: "${VISTREL_EXE:?the vistrel.exe to test}" "${WINEPREFIX:?a Wine prefix for these tests alone}"
WINDOW_PROBE=${WINDOW_PROBE:-$(dirname "$VISTREL_EXE")/window_probe.exe}
[ -f "$WINDOW_PROBE" ] || fail "no window probe at $WINDOW_PROBE"
export WINEPREFIX WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko: the program needs neither, and Wine would try to fetch them.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
trap 'wineserver -k 2>/dev/null || true; e2e_cleanup' EXIT
# A step that fails outside a check ends the table too: say which.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

start_desktop
paint_coordinate_pattern

# The Wine server takes this run's display; one left from an earlier run would keep its own.
wineserver -k 2>/dev/null || true
if [ ! -f "$WINEPREFIX/.vistrel-ready" ]; then
    rm -rf "$WINEPREFIX"
    wine wineboot --init >>"$E2E_WORK/wine.log" 2>&1 || fail "making the Wine prefix: $(tail "$E2E_WORK/wine.log")"
    # A crash must end the program at once rather than open a dialog that waits for a person.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >>"$E2E_WORK/wine.log" 2>&1 ||
        fail "turning Wine's crash dialog off"
    wineserver -w
    touch "$WINEPREFIX/.vistrel-ready"
fi
# One server for the whole run, so that each start is quick.
wineserver -p
wine cmd /c exit >>"$E2E_WORK/wine.log" 2>&1 || fail "starting Wine"
# Windows' display scaling, in dots per inch (96 is 100 %); a program reads it when it starts.
set_scaling() {
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >>"$E2E_WORK/wine.log" 2>&1 ||
        fail "setting the display scaling to $1 dots per inch"
}
set_scaling 96

# The executable's folder: the settings file lives beside it.
APP_DIR="$E2E_WORK/Vergrößerung 放大 Δ"
mkdir -p "$APP_DIR"
cp "$VISTREL_EXE" "$APP_DIR/vistrel.exe"
INI=$APP_DIR/vistrel.ini

# Starts the program as Explorer would (Wine maps / to drive Z:) and finds its main window, the
# one whose caption shows the pointer. Sets APP_PID and APP_WINDOW.
start_exe() {
    (cd / && exec wine "$APP_DIR/vistrel.exe" >>"$E2E_WORK/app.log" 2>&1) &
    APP_PID=$!
    timeout=300 wait_for xdotool search --onlyvisible --name '^X:' ||
        fail "no window titled X:… appeared: $(tail "$E2E_WORK/app.log")"
    APP_WINDOW=$(xdotool search --onlyvisible --name '^X:' | head -n 1)
}

menu_shown() {
    local cy vy
    read -r _ cy _ _ < <(client_geometry)
    read -r _ vy _ _ < <(view_region "$E2E_WORK/screen.png")
    [ "$vy" -gt "$cy" ]
}
# Wine draws the tool window's caption and frame itself, inside the X window, so where the client
# area lies and whether there is a frame is asked of Windows: the probe prints the window's
# rectangle and its client area on the screen ("window|client X Y WIDTH HEIGHT") and "topmost 0|1".
# While the window changes its frame, Windows may for a moment not list it: the probe waits for it.
probe() {
    local out tries=50
    until out=$(wine "$WINDOW_PROBE" 2>/dev/null); do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
    awk -v key="$1" '$1 == key { $1 = ""; sub(/^ /, ""); print }' <<<"${out//$'\r'/}"
}
client_geometry() { probe client; }
frame_geometry() { probe window; }
topmost() { [ "$(probe topmost)" = 1 ]; }
no_frame() {
    local outer client
    outer=$(probe window) && client=$(probe client) && [ -n "$outer" ] && [ "$outer" = "$client" ]
}
framed() {
    local outer client
    outer=$(probe window) && client=$(probe client) && [ -n "$outer" ] && [ "$outer" != "$client" ]
}
frame_is() { [ "$(frame_geometry)" = "$1" ]; }
# The window's 32×32 icon as Wine hands it to the window manager (_NET_WM_ICON: width, height,
# then ARGB pixels, for each size), as lines "r g b a".
window_icon_32() {
    xprop -id "$APP_WINDOW" -notype -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON |
        sed 's/^_NET_WM_ICON=//' | tr ',' '\n' | awk '
        { v[NR] = $1 + 0 }
        END {
            for (i = 1; i + 1 <= NR; i += 2 + v[i] * v[i + 1]) {
                if (v[i] != 32 || v[i + 1] != 32) continue
                for (p = i + 2; p < i + 2 + 32 * 32; p++) {
                    a = int(v[p] / 16777216); r = int(v[p] / 65536) % 256; g = int(v[p] / 256) % 256
                    print r, g, v[p] % 256, a
                }
                exit
            }
        }'
}
# The program's own icon, not Wine's default: all but a few pixels as in data/vistrel.ico.
has_program_icon() {
    convert "$(dirname "$0")/../../data/vistrel.ico[2]" -depth 8 rgba:- | od -An -v -tu1 -w4 >"$E2E_WORK/icon.expected"
    window_icon_32 >"$E2E_WORK/icon.actual"
    [ "$(wc -l <"$E2E_WORK/icon.actual")" -eq 1024 ] || return 1
    paste "$E2E_WORK/icon.expected" "$E2E_WORK/icon.actual" | awk '
        function abs(x) { return x < 0 ? -x : x }
        { for (c = 1; c <= 4; c++) if (abs($c - $(c + 4)) > 8) { bad++; break } }
        END { exit bad > 16 }'
}
# The colour as text: red is the column, green the row, blue (3·red + 5·green), all mod 256.
hex_at() {
    local r=$(($1 % 256)) g=$(($2 % 256))
    printf '#%02X%02X%02X' "$r" "$g" $(((3 * r + 5 * g) % 256))
}
clipboard_is() { [ "$(xclip -selection clipboard -o)" = "$1" ]; }

# The first start, without a settings file: the designed start state.
start_exe
# The stored defaults: the window's rectangle, as Windows knows it, at the screen's top-left corner.
wait_for frame_is "0 0 208 227" || fail "first start: the window is at $(frame_geometry), not 0 0 208 227"
topmost || fail "first start: the window is not topmost"
wait_for has_program_icon || fail "the window's 32×32 icon is not the program's: $(xprop -id "$APP_WINDOW" _NET_WM_ICON | head -n 3)"
for position in "600 450" "1023 767" "0 0" "389 517"; do
    read -r x y <<<"$position"
    xdotool mousemove "$x" "$y"
    wait_for title_is "X:$x Y:$y" || fail "pointer at ($x,$y), title is '$(window_title)'"
done
expect_view 1 389 517

press ctrl+shift+c
wait_for clipboard_is "$(hex_at 389 517)" ||
    fail "the clipboard holds '$(xclip -selection clipboard -o 2>&1)', expected $(hex_at 389 517)"

for command in "4 ctrl+F3" "2 ctrl+F2"; do
    read -r zoom key <<<"$command"
    press "$key"
    expect_view "$zoom" 389 517
done
# Copy to clipboard: the view's picture, as Wine offers it to X programs, shows the same pixels.
clipboard_picture_shows() {
    local size
    xclip -selection clipboard -t image/png -o >"$E2E_WORK/clip.png" 2>/dev/null &&
        size=$(identify -format '%w %h' "$E2E_WORK/clip.png") || return 1
    (
        client_in_shot() { echo 0 0 "$size"; }
        view_shows "$E2E_WORK/clip.png" "$@" "0 0 $size"
    )
}
clipboard_offers_picture() { xclip -selection clipboard -t TARGETS -o | grep -qx image/png; }
press ctrl+c
wait_for clipboard_offers_picture || fail "Copy to clipboard: no picture on the clipboard"
wait_for clipboard_picture_shows 2 389 517 ||
    fail "Copy to clipboard: $(clipboard_picture_shows 2 389 517)"
press ctrl+shift+F1

press F12
expect_view 2 389 517 "$(client_geometry | awk '{print $1, $2, $3, $4 - 28}')"
press F12
expect_view 2 389 517
menu_shown || fail "F12 twice: no menu bar above the view"

# The window's rectangle stays where it is: the client area takes the frame's room, then gives it back.
outer=$(frame_geometry) || fail "before F11: Windows does not list the window"
press F11
wait_for no_frame || fail "border hidden, window $(frame_geometry) but client area $(client_geometry)"
frame_is "$outer" || fail "border hidden: the window moved from $outer to $(frame_geometry)"
# Without the border the view is the only handle: dragging it with the left button moves the window
# with the pointer. The hand moves 100,80 a few pixels at a time; Wine tells where the window went
# once the button is released.
read -r x y _ _ <<<"$outer"
read -r cx cy _ _ < <(client_geometry) || fail "before the drag: Windows does not list the window"
xdotool mousemove $((cx + 40)) $((cy + 40)) mousedown 1
for _ in $(seq 20); do
    xdotool mousemove_relative 5 4
    sleep 0.05
done
xdotool mouseup 1
moved() { read -r mx my _ _ < <(frame_geometry) && [ "$mx" -ge $((x + 50)) ] && [ "$my" -ge $((y + 40)) ]; }
wait_for moved || fail "dragging the view 100,80 from $outer: the window is at $(frame_geometry)"
settled() { local before; before=$(frame_geometry) && sleep 0.2 && frame_is "$before"; }
wait_for settled || fail "the window did not come to rest after the drag"
outer=$(frame_geometry) || fail "after the drag: Windows does not list the window"
xdotool mousemove 389 517
press F11
wait_for framed || fail "border shown again, still no frame: window and client area $(frame_geometry)"
frame_is "$outer" || fail "border shown again: the window moved from $outer to $(frame_geometry)"

# Closed with the menu bar hidden, so that the second start has something to restore.
press F12
expect_view 2 389 517 "$(client_geometry | awk '{print $1, $2, $3, $4 - 28}')"
press alt+F4
expect_exit 0
[ -f "$INI" ] || fail "no vistrel.ini beside the executable after Alt+F4: $(ls "$APP_DIR")"
# Sections and keys in the stored order, CRLF line breaks; the window where it was dragged, zoom 2,
# slow, border shown, no menu bar, and the readout's colour format and sample size as they started.
# The settings file's text for a window rectangle "x y width height", a settings code, the
# colour format and sample size (default rgb and 1, as a close writes them when nothing chose others)
# and the colour history (none when empty or missing).
ini_text() {
    local x y w h
    read -r x y w h <<<"$1"
    printf '[Position]\r\nLeft=%s\r\nTop=%s\r\nHeight=%s\r\nwidth=%s\r\n\r\n[Default]\r\nSettings=%s\r\nGrid=0\r\nColorFormat=%s\r\nSampleSize=%s\r\n' \
        "$x" "$y" "$h" "$w" "$2" "${3:-rgb}" "${4:-1}"
    [ -z "${5:-}" ] || printf '\r\n[History]\r\nColors=%s\r\n' "$5"
}
ini_is() { [ "$(cat "$INI"; echo .)" = "$(ini_text "$@"; echo .)" ]; }
ini_is "$outer" 0123H0 rgb 1 "$(hex_at 389 517)" || fail "vistrel.ini holds $(od -c "$INI" | head -n 20)"

# The second start restores the window's rectangle, as stored in the file, and the options;
# closing again stores the same.
ini_text "300 200 240 260" 0123H0 >"$INI"
start_exe
wait_for frame_is "300 200 240 260" || fail "second start: the window is at $(frame_geometry), not 300 200 240 260"
xdotool mousemove 389 517
expect_view 2 389 517 "$(client_geometry | awk '{print $1, $2, $3, $4 - 28}')"
press alt+F4
expect_exit 0
ini_is "300 200 240 260" 0123H0 || fail "closed unchanged, vistrel.ini became $(od -c "$INI" | head -n 20)"

# The end of the session: Wine sends WM_QUERYENDSESSION and WM_ENDSESSION to every window, and the
# program writes its settings and ends.
end_session() {
    wine wineboot --end-session >>"$E2E_WORK/wine.log" 2>&1 || true
    timeout=100 wait_for sh -c "! kill -0 $APP_PID" || fail "the end of the session did not end the program"
    wait "$APP_PID" 2>/dev/null || true
    APP_PID=
}
start_exe
xdotool mousemove 389 517
press ctrl+F3
expect_view 4 389 517 "$(client_geometry | awk '{print $1, $2, $3, $4 - 28}')"
end_session
ini_is "300 200 240 260" 0143H0 ||
    fail "after the end of the session, vistrel.ini holds $(od -c "$INI" | head -n 20)"

# The pixel inspector, whose reads go through the Windows display: Copy Color Value in the stored
# format, the mean of the sample square (at the screen's corners the pixels off every monitor are
# left out, and the halves round up) and the caption while measuring from an anchor, the arrow keys
# moving the pointer through Windows. The window keeps to [500, 708] × [40, 267], away from every
# point the pointer visits.
INSPECTOR_RECT="500 40 208 227"
# The text Copy Color Value should give in FORMAT for the SIZE × SIZE square centred on (X, Y) of the
# 1024×768 screen: each channel's mean over the square's pixels on the screen, written as the format
# says (R G B copies as hex). Every rounding is to the nearest whole number, halves up, in whole
# numbers, so that no floating point lands a hair below a half.
expected_colour() {
    awk -v format="$1" -v size="$2" -v px="$3" -v py="$4" '
        function ratio(n, d) { return int((2 * n + d) / (2 * d)) }
        BEGIN {
            for (y = py - int(size / 2); y <= py + int(size / 2); y++)
                for (x = px - int(size / 2); x <= px + int(size / 2); x++)
                    if (x >= 0 && y >= 0 && x < 1024 && y < 768) {
                        r += x % 256; g += y % 256; b += (3 * (x % 256) + 5 * (y % 256)) % 256; n++
                    }
            r = ratio(r, n); g = ratio(g, n); b = ratio(b, n)
            hi = r > g ? (r > b ? r : b) : (g > b ? g : b)
            lo = r < g ? (r < b ? r : b) : (g < b ? g : b)
            spread = hi - lo
            if (spread == 0) hue = 0
            else if (hi == r) hue = ratio(60 * (g - b) + (g < b ? 360 * spread : 0), spread) % 360
            else if (hi == g) hue = ratio(60 * (b - r) + 120 * spread, spread) % 360
            else hue = ratio(60 * (r - g) + 240 * spread, spread) % 360
            room = 255 - (hi + lo > 255 ? hi + lo - 255 : 255 - hi - lo)
            if (format == "rgb" || format == "hex") printf "#%02X%02X%02X\n", r, g, b
            else if (format == "hsl")
                printf "hsl(%d, %d%%, %d%%)\n", hue, room ? ratio(100 * spread, room) : 0, ratio(100 * (hi + lo), 510)
            else if (format == "hsv")
                printf "hsv(%d, %d%%, %d%%)\n", hue, hi ? ratio(100 * spread, hi) : 0, ratio(100 * hi, 255)
            else if (format == "float") {
                for (i = 1; i <= 3; i++) {
                    t = ratio(1000 * (i == 1 ? r : i == 2 ? g : b), 255)
                    printf "%s%d.%03d", (i > 1 ? ", " : ""), int(t / 1000), t % 1000
                }
                print ""
            }
        }'
}
pointer_is() { [ "$(xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | paste -sd' ')" = "$1 $2" ]; }
expect_title() { wait_for title_is "$1" || fail "$2: the title is '$(window_title)', expected '$1'"; }
point_at() {
    xdotool mousemove "$1" "$2"
    expect_title "X:$1 Y:$2" "pointer at $1,$2"
}
# Copy Color Value until the clipboard holds the colour: the readout takes a new colour at its next
# tick.
expect_copied_at() {
    local expected tries=30
    expected=$(expected_colour "$@")
    until press ctrl+shift+c && timeout=5 wait_for clipboard_is "$expected"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] ||
            fail "$1, sample $2 at $3,$4: Copy Color Value gives '$(xclip -selection clipboard -o 2>&1)', expected '$expected'"
    done
}

# HSL at points where blue and then red is the largest channel (the latter's hue, 359.6°, rounds to
# 0); then measuring from (613, 441).
ini_text "$INSPECTOR_RECT" 0115H1 hsl 1 >"$INI"
start_exe
for point in "613 441" "427 256"; do
    read -r x y <<<"$point"
    point_at "$x" "$y"
    expect_copied_at hsl 1 "$x" "$y"
done
point_at 613 441
press ctrl+m
DELTA=$'\xce\x94' DEGREE=$'\xc2\xb0'
expect_title "X:613 Y:441  $DELTA 0,0  0.0  0.0$DEGREE" "Ctrl+M"
# how the pointer moves, where it is then
moves=(
    "mousemove 619 436|619 436"
    "key Right|620 436"
    "key shift+Down|620 446"
    "key shift+Left Up|610 445"
    "mousemove 0 0|0 0"
    "mousemove 1023 767|1023 767"
)
for move in "${moves[@]}"; do
    IFS='|' read -r how where <<<"$move"
    read -r x y <<<"$where"
    case $how in
    mousemove*) xdotool $how ;;
    key*) press ${how#key } ;;
    esac
    wait_for pointer_is "$x" "$y" || fail "after $how the pointer is not at $x,$y"
    expect_title "$(awk -v x="$x" -v y="$y" -v d="$DELTA" -v deg="$DEGREE" 'BEGIN {
        dx = x - 613; dy = y - 441
        a = atan2(-dy, dx) * 45 / atan2(1, 1); if (a <= 0) a += 360
        angle = sprintf("%.1f", a); if (angle == "360.0") angle = "0.0"
        printf "X:%d Y:%d  %s %d,%d  %.1f  %s%s\n", x, y, d, dx, dy, sqrt(dx * dx + dy * dy), angle, deg }')" \
        "measuring, after $how"
done
press ctrl+m
expect_title "X:1023 Y:767" "Ctrl+M again"
press alt+F4
expect_exit 0
ini_is "$INSPECTOR_RECT" 0115H1 hsl 1 "$(expected_colour hex 1 427 256),$(expected_colour hex 1 613 441)" || fail "closed after HSL, vistrel.ini became $(od -c "$INI" | head -n 20)"

# The 3×3 mean in Float: at (255, 511) red and green wrap from 255 to 0 inside the square; at the
# corners four of its pixels are on the screen.
ini_text "$INSPECTOR_RECT" 0115H1 float 3 >"$INI"
start_exe
for point in "255 511" "0 0" "1023 767" "613 441"; do
    read -r x y <<<"$point"
    point_at "$x" "$y"
    expect_copied_at float 3 "$x" "$y"
done
press alt+F4
expect_exit 0
history=
for point in "255 511" "0 0" "1023 767" "613 441"; do
    history="$(expected_colour hex 3 $point)${history:+,}$history"
done
ini_is "$INSPECTOR_RECT" 0115H1 float 3 "$history" || fail "closed after Float, vistrel.ini became $(od -c "$INI" | head -n 20)"

# A settings file that cannot be written: the error box names it, and the window stays; the end
# of the session still ends the program.
rm "$INI"
mkdir "$INI"
start_exe
press alt+F4
error_box() { xdotool search --onlyvisible --name '^Vistrel$'; }
wait_for error_box || fail "no error box after a failed write"
box=$(error_box | head -n 1)
# A message box puts its caption and text on the clipboard on Ctrl+C.
xdotool windowactivate --sync "$box" key ctrl+c
expected="Unable to write to $(wine winepath -w "$INI" 2>/dev/null | tr -d '\r')."
box_names_file() { xclip -selection clipboard -o | tr -d '\r' | grep -qxF "$expected"; }
wait_for box_names_file ||
    fail "the error box does not say '$expected': $(xclip -selection clipboard -o 2>&1 | tr -d '\r')"
xdotool windowactivate --sync "$box" key Return
no_error_box() { ! error_box; }
wait_for no_error_box || fail "Enter did not close the error box"
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended although the settings were not written"
xdotool mousemove 600 450
wait_for title_is "X:600 Y:450" || fail "after the error box, the title is '$(window_title)'"
end_session

# At 150 % scaling Qt's pixels are 1.5 screen pixels, and still one screen pixel is a ZOOM×ZOOM
# block of the view's pixels; the border comes and goes, and the stored rectangle, in Qt's pixels,
# is written back as it was read.
rmdir "$INI"
set_scaling 144
ini_text "420 20 200 200" 0145H1 >"$INI"
start_exe
xdotool mousemove 389 517
expect_view 4 389 517
press F11
wait_for no_frame || fail "at 150 %, border hidden: window $(frame_geometry) but client area $(client_geometry)"
expect_view 4 389 517
press F11
wait_for framed || fail "at 150 %, border shown again, still no frame: $(frame_geometry)"
expect_view 4 389 517
press alt+F4
expect_exit 0
ini_is "420 20 200 200" 0145H1 || fail "at 150 %, closed unchanged, vistrel.ini became $(od -c "$INI" | head -n 20)"
