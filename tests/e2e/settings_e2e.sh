#!/usr/bin/env bash
# The settings file with the real program under a window manager: the stored frame and options come
# back at the start, and a close by the window manager or the end of the session (SIGTERM) writes
# them beside the executable, keeping the rest of the file.
source "$(dirname "$0")/lib.sh"

start_desktop

frame_is() { [ "$(frame_geometry)" = "$1" ]; }
expect_frame() {
    wait_for frame_is "$1" || fail "$2: frame at $(frame_geometry), expected $1"
}
expect_settings() {
    local actual
    actual=$(cat "$APP_DIR/vistrel.ini")
    [ "$actual" = "$1" ] || fail "$2: the settings file holds
$actual
expected
$1"
}
above() { net_wm_state | grep -q _NET_WM_STATE_ABOVE; }
error_box_shown() { xdotool search --onlyvisible --pid "$APP_PID" --name '^Vistrel$'; }

# Not on top, zoom 2, medium rate; then zoom 4 and the slow rate by their shortcuts, and the window
# manager's close.
start_app $'; kept as it is\n[Position]\nLeft=40\nTop=50\nHeight=300\nwidth=260\n\n[Tools]\nEditor=vi\n\n[Default]\nSettings=0021H1\n'
expect_frame "40 50 260 300" "stored bounds"
! above || fail "stored as not on top, but $(net_wm_state)"
press ctrl+F3 ctrl+shift+F1
press alt+F4
expect_exit 0
expect_settings $'; kept as it is\n[Position]\nLeft=40\nTop=50\nHeight=300\nwidth=260\n\n[Tools]\nEditor=vi\n\n[Default]\nSettings=0043H1\nGrid=0\nColorFormat=rgb\nSampleSize=1' \
    "closed with Alt+F4"

# The end of the session: a frame partly off the screen, without border and menu bar, the
# crosshair shown by its shortcut, then SIGTERM. The border goes at the first tick; the frame stays.
sed -i 's/^Left=.*/Left=$FFFFFFFF/; s/^Top=.*/Top=-10/; s/^Settings=.*/Settings=0043S0/' "$APP_DIR/vistrel.ini"
start_app
no_frame() { xprop -id "$APP_WINDOW" _NET_FRAME_EXTENTS | grep -q '= 0, 0, 0, 0'; }
wait_for no_frame || fail "stored without border, but $(xprop -id "$APP_WINDOW" _NET_FRAME_EXTENTS)"
expect_frame "-1 -10 260 300" "bounds with a hexadecimal left edge, without border"
press ctrl+h
kill -TERM "$APP_PID"
expect_exit 0
expect_settings $'; kept as it is\n[Position]\nLeft=-1\nTop=-10\nHeight=300\nwidth=260\n\n[Tools]\nEditor=vi\n\n[Default]\nSettings=1043S0\nGrid=0\nColorFormat=rgb\nSampleSize=1' \
    "ended by SIGTERM"

# A file that cannot be written: the defaults apply; a close shows the error box and the window
# stays; the end of the session still ends the program.
rm "$APP_DIR/vistrel.ini"
mkdir "$APP_DIR/vistrel.ini"
start_app
expect_frame "0 0 208 227" "no settings"
above || fail "not on top by default: $(net_wm_state)"
press alt+F4
wait_for error_box_shown || fail "no error box after a failed write"
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended although the settings were not written"
kill -TERM "$APP_PID"
expect_exit 0
