#!/usr/bin/env bash
# The real program in a headless GNOME Wayland session while the desktop changes under it: a start
# before the desktop has told where the pointer is, the monitor turned and turned back, the user
# stopping the sharing right after that and sharing again from the menu, PipeWire and WirePlumber
# restarted (the message closing by itself), and WirePlumber alone restarted. Each wait is for a state: a caption, a window, a pixel, a file.
source "$(dirname "$0")/session.sh"

start_wayland_session
start_remote_pointer

token=$(new_restore_token)
grant_restore_token "$token"

# A Wayland window over the whole monitor painting the coordinate pattern, so that its pixels are
# the screen's; the pointer has not been moved yet.
start_colour_window pattern wayland --maximized pattern
wait_for grep -qx 'shown 1280x1024' "$E2E_WORK/pattern.log" || fail "the pattern window did not fill the monitor"

clipboard() { xclip -selection clipboard -o 2>/dev/null; }
clipboard_is() { [ "$(clipboard)" = "$1" ]; }
close_message_box() {
    xdotool windowactivate --sync "$(message_box | head -n 1)" key Return
    wait_for no_message_box || fail "$1: the message did not close"
}
message_text() { xdotool getwindowname "$(message_box | head -n 1)"; }
save_dialog() { windows_titled '.*Save.*'; }
no_save_dialog() { ! save_dialog; }
# XWayland's root window shows none of the screen: the view is read from the program's window.
take_shot() { import -window "$APP_WINDOW" "$1"; }
client_in_shot() { read -r _ _ w h < <(client_geometry) && echo 0 0 "$w" "$h"; }
pixel_at() { region_pixels "$1" "1x1+$2+$3" | awk '{print $1, $2, $3}'; }
view_centre() { take_shot "$E2E_WORK/view.png" && pixel_at "$E2E_WORK/view.png" "$centre_x" "$centre_y"; }
view_centre_is() { [ "$(view_centre)" = "$1" ]; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
pattern_shown() { [ "$(grep '^shown' "$E2E_WORK/pattern.log" | tail -n 1)" = "shown $1" ]; }

# Copy Color Value, then the save dialog: the program handles the keys in turn, so once the
# dialog shows, the copy has been handled. The dialog closes again.
copy_then_sync() {
    press ctrl+shift+c ctrl+s
    wait_for save_dialog || fail "$1: Ctrl+S opened no save dialog"
    xdotool windowactivate --sync "$(save_dialog | head -n 1)" key Escape
    wait_for no_save_dialog || fail "$1: the save dialog did not close"
}

# The pointer at X Y over the pattern: the caption follows it, without a note, and Copy Color Value
# gives the pattern's colour there.
readable_at() {
    move_pointer "$1" "$2"
    title_is "X:$1 Y:$2"
}
expect_readable() {
    local what=$1 x=$2 y=$3
    wait_for readable_at "$x" "$y" || fail "$what: at $x $y the caption is '$(window_title)'"
    press ctrl+shift+c
    wait_for clipboard_is "$(hex_at "$x" "$y")" ||
        fail "$what: at $x $y Copy Color Value gave '$(clipboard)', not $(hex_at "$x" "$y")"
}

# On top, zoom 4, fast, at the right of the monitor; the kept permission.
settings=$'[Position]\nLeft=900\nTop=40\nHeight=320\nwidth=340\n\n[Default]\nSettings=0145H1\nGrid=0\n'

# 1. The start before the desktop has told where the pointer is (mutter tells it once the pointer
# has moved): the caption keeps the program's name and there is no colour to copy, not XWayland's
# stale place and its black.
start_wayland_app "$settings"$'\n[ScreenCast]\nRestoreToken='"$token"$'\n'
echo sentinel | xclip -selection clipboard
copy_then_sync "before any pointer position"
title_is Vistrel || fail "before any pointer position, the caption is '$(window_title)'"
clipboard_is sentinel || fail "before any pointer position, Copy Color Value gave '$(clipboard)'"
expect_readable "once the pointer moved" 613 441

expect_view 4 613 441
read -r view_x view_y view_width view_height < <(view_region "$E2E_WORK/screen.png")
centre_x=$((view_x + view_width / 2)) centre_y=$((view_y + view_height / 2))

# 2. The monitor turned and turned back (mutter ends the cast and its remote-desktop session):
# readable again by itself, without a dialog or a message, and the window keeps the keyboard.
xdotool windowactivate --sync "$APP_WINDOW"
wait_for has_keyboard || fail "before the monitor turned, the window did not get the keyboard"
while read -r -u 3 transform size x y; do
    changed_at=$(now_ms)
    apply_monitor_transform "$transform" || fail "mutter did not apply transform $transform"
    restart_remote_pointer
    wait_for readable_at "$x" "$y" ||
        fail "the monitor at transform $transform: at $x $y the caption is '$(window_title)'"
    echo "transform $transform: readable again after $(($(now_ms) - changed_at)) ms"
    has_keyboard || fail "the monitor at transform $transform: the keyboard went to $(xdotool getwindowfocus)"
    wait_for pattern_shown "$size" || fail "the pattern window did not take the turned monitor"
    expect_readable "the monitor at transform $transform" "$x" "$y"
    ! share_dialog >/dev/null || fail "the monitor at transform $transform: the portal's dialog showed"
    no_message_box || fail "the monitor at transform $transform: a message showed: $(message_text)"
done 3<<EOF2
1 1024x1280 1000 1200
0 1280x1024 1200 1000
EOF2

# 3. The user stops the sharing right after that recovery: the stop is final. The program says so
# and offers File ▸ Share Screen Again, which shares the screen again.
expect_readable "before the stop after a recovery" 340 240
session=$(portal_session_of "$APP_PID") || fail "the program has no connection to the session bus"
close_portal_session "$session" || fail "the portal's backend did not end $session"
wait_for message_box || fail "sharing stopped: no message"
move_pointer 150 900
wait_for title_is "X:340 Y:240 (screen not readable)" || fail "sharing stopped: the caption is '$(window_title)'"
close_message_box "sharing stopped"
press alt+f g
expect_readable "shared again from the menu" 150 900
no_message_box || fail "shared again: a message showed: $(message_text)"

# 4. PipeWire and WirePlumber ended: the caption says that the screen is not readable, the view
# keeps the last picture and there is no colour to copy. After a few quiet seconds the program
# says so, once; it is back, without a dialog, once they are, and the message closes by itself,
# leaving the keyboard with the window.
expect_readable "before PipeWire ended" 300 200
expect_view 4 300 200
last_picture=$(view_centre)
stop_pipewire
ended_at=$(now_ms)
wait_for title_is "X:300 Y:200 (screen not readable)" || fail "with PipeWire ended, the caption is '$(window_title)'"
view_centre_is "$last_picture" || fail "with PipeWire ended, the view's centre is $(view_centre), not $last_picture"
echo sentinel | xclip -selection clipboard
copy_then_sync "with PipeWire ended"
clipboard_is sentinel || fail "with PipeWire ended, Copy Color Value gave '$(clipboard)'"
wait_for message_box || fail "with PipeWire ended for a while, no message"
[ $(($(now_ms) - ended_at)) -ge 4000 ] || fail "with PipeWire ended, a message showed at once"
title_is "X:300 Y:200 (screen not readable)" || fail "with PipeWire ended, the caption became '$(window_title)'"
start_pipewire
start_wireplumber
back_at=$(now_ms)
restart_remote_pointer
wait_for readable_at 310 210 || fail "PipeWire back: at 310 210 the caption is '$(window_title)'"
echo "PipeWire back: readable again after $(($(now_ms) - back_at)) ms"
wait_for no_message_box || fail "PipeWire back: the message did not close by itself"
wait_for has_keyboard || fail "PipeWire back: the keyboard is on $(xdotool getwindowfocus), not the window"
expect_readable "PipeWire back" 310 210
! share_dialog >/dev/null || fail "PipeWire back: the portal's dialog showed"

# 5. WirePlumber alone ended: the streams stall; the caption says so and nothing made up is
# copied; back once it is.
expect_readable "before WirePlumber ended" 320 220
expect_view 4 320 220
last_picture=$(view_centre)
stop_wireplumber
wait_for title_is "X:320 Y:220 (screen not readable)" || fail "with WirePlumber ended, the caption is '$(window_title)'"
view_centre_is "$last_picture" || fail "with WirePlumber ended, the view's centre is $(view_centre), not $last_picture"
echo sentinel | xclip -selection clipboard
copy_then_sync "with WirePlumber ended"
clipboard_is sentinel || fail "with WirePlumber ended, Copy Color Value gave '$(clipboard)'"
start_wireplumber
expect_readable "WirePlumber back" 340 240
