#!/usr/bin/env bash
# The main window under a real window manager, checked from outside: the caption and the view follow
# the pointer, the menu bar and the border come and go, stacking and taskbar hints, the drag of the
# frameless window by its view, and the close.
source "$(dirname "$0")/lib.sh"

expect_states() {
    has_state _NET_WM_STATE_SKIP_TASKBAR || fail "$1: no _NET_WM_STATE_SKIP_TASKBAR: $(net_wm_state)"
    has_state _NET_WM_STATE_ABOVE || fail "$1: no _NET_WM_STATE_ABOVE: $(net_wm_state)"
}
frame_extents() { xprop -id "$APP_WINDOW" _NET_FRAME_EXTENTS; }
no_frame() { [[ "$(frame_extents)" != *=* || "$(frame_extents)" = *"= 0, 0, 0, 0" ]]; }
framed() { ! no_frame; }
frame_is() { [ "$(frame_geometry)" = "$1" ]; }
outer_and_client_are() { frame_is "$1" && [ "$(client_geometry)" = "$1" ]; }

start_desktop
paint_coordinate_pattern
start_app

for position in "600 450" "1023 767" "0 0" "389 517"; do
    read -r x y <<<"$position"
    xdotool mousemove "$x" "$y"
    wait_for title_is "X:$x Y:$y" || fail "pointer at ($x,$y), title is '$(window_title)'"
done

# Far from the window, one position odd in both coordinates: one view pixel per screen pixel.
for position in "600 450" "389 517"; do
    read -r x y <<<"$position"
    xdotool mousemove "$x" "$y"
    expect_view 1 "$x" "$y"
done
expect_states "at start"

# The view spans the client area between the menu bar and the 28-pixel colour panel.
read -r cx cy cw ch < <(client_geometry)
read -r vx vy vw vh < <(view_region "$E2E_WORK/screen.png")
[ "$vx $vw" = "$cx $cw" ] || fail "view at x $vx, $vw wide; client area at x $cx, $cw wide"
[ $((vy + vh)) -eq $((cy + ch - 28)) ] || fail "view ends at y $((vy + vh)), not 28 above $((cy + ch))"
menu_height=$((vy - cy))
[ "$menu_height" -gt 0 ] || fail "no menu bar above the view"

press F12
expect_view 1 389 517 "$cx $cy $cw $((vh + menu_height))"
press F12
expect_view 1 389 517 "$vx $vy $vw $vh"

outer=$(frame_geometry)
press F11
wait_for no_frame || fail "border hidden, frame still $(frame_extents)"
wait_for outer_and_client_are "$outer" ||
    fail "border hidden: outer geometry $(frame_geometry), client area $(client_geometry), was $outer"
read -r fx fy fw fh <<<"$outer"
expect_view 1 389 517 "$fx $((fy + menu_height)) $fw $((fh - menu_height - 28))"
expect_states "border hidden"

# The window manager's move starts at the first motion with the button held, so that one is a
# single pixel, as a hand makes it; from then on the window follows the pointer.
xdotool mousemove $((fx + fw / 2)) $((fy + fh / 2)) mousedown 1
xdotool mousemove $((fx + fw / 2 + 1)) $((fy + fh / 2 + 1))
# Each step waits until the caption shows where the pointer went, as a hand moves at its own pace.
for step in 1 2 3 4 5; do
    to_x=$((fx + fw / 2 + 1 + 60 * step))
    to_y=$((fy + fh / 2 + 1 + 40 * step))
    xdotool mousemove "$to_x" "$to_y"
    wait_for title_is "X:$to_x Y:$to_y" || fail "drag step $step: caption $(window_title)"
done
xdotool mouseup 1
moved="$((fx + 300)) $((fy + 200)) $fw $fh"
wait_for frame_is "$moved" || fail "dragged by (300,200): outer geometry $(frame_geometry), expected $moved"
# Once the caption shows the pointer's new place, the window manager has had the motion too.
xdotool mousemove 700 600
wait_for title_is "X:700 Y:600" || fail "the caption does not follow the pointer after the drag: $(window_title)"
frame_is "$moved" ||
    fail "the window still follows the pointer after the button went up: outer geometry $(frame_geometry)"

press F11
wait_for framed || fail "border shown again, still no frame: $(frame_extents)"
wait_for frame_is "$moved" || fail "border shown again: outer geometry $(frame_geometry), expected $moved"
expect_states "border shown again"

press ctrl+a
wait_for not_above || fail "Ctrl+A left the window above the others: $(net_wm_state)"
has_state _NET_WM_STATE_SKIP_TASKBAR || fail "Ctrl+A: no _NET_WM_STATE_SKIP_TASKBAR: $(net_wm_state)"
press ctrl+a
wait_for has_state _NET_WM_STATE_ABOVE || fail "second Ctrl+A: not above the others: $(net_wm_state)"

press alt+F4
expect_exit 0
