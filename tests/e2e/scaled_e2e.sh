#!/usr/bin/env bash
# At every scale factor Qt may use, a view pixel is still a device pixel: at zoom Z each screen
# pixel is an exact Z×Z block from the view's top-left, also when the view is no multiple of the
# zoom, and the pointer's pixel lies under the view's centre.
source "$(dirname "$0")/lib.sh"

start_desktop
paint_coordinate_pattern

# An outer size whose view is no multiple of 4 or 8 at any of these factors.
settings=$'[Position]\r\nLeft=20\r\nTop=20\r\nHeight=263\r\nwidth=301\r\n'
for factor in 1 1.25 1.75 2; do
    echo "scale factor $factor"
    QT_SCALE_FACTOR=$factor start_app "$settings"
    # Far enough right that the capture (zoom 2 and up) never takes in the window itself.
    xdotool mousemove 800 441
    wait_for title_is "X:800 Y:441" || fail "scale $factor: pointer at (800,441), title is '$(window_title)'"
    for command in "2 ctrl+F2" "4 ctrl+F3" "8 ctrl+F4"; do
        read -r zoom key <<<"$command"
        press "$key"
        expect_view "$zoom" 800 441
    done
    # The view's size changes with the menu bar, the border and the window's size; every new size
    # shows whole blocks again.
    press F12
    expect_view 8 800 441
    press F11
    expect_view 8 800 441
    xdotool windowsize "$APP_WINDOW" 277 211
    expect_view 8 800 441
    press ctrl+F3
    expect_view 4 800 441
    press alt+F4
    expect_exit 0
done
