#!/usr/bin/env bash
# On a screen scaled by Qt, a view pixel is still a device pixel: one screen pixel is exactly a
# Z×Z block at zoom Z, and the view is filled edge to edge.
source "$(dirname "$0")/lib.sh"

start_desktop
paint_coordinate_pattern
QT_SCALE_FACTOR=2 start_app

# Far enough right that the capture never takes in the window itself.
xdotool mousemove 800 441
wait_for title_is "X:800 Y:441" || fail "pointer at (800,441), title is '$(window_title)'"
for command in "1 ctrl+F1" "2 ctrl+F2" "8 ctrl+F4"; do
    read -r zoom key <<<"$command"
    press "$key"
    expect_view "$zoom" 800 441
done

press alt+F4
expect_exit 0
