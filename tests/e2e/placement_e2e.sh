#!/usr/bin/env bash
# A window is never lost. Started from a stored position wholly off every monitor there is now (a
# monitor since unplugged, a file from another machine, the smallest number there is) the window
# comes onto the nearest monitor with its size; partly on one it stays exactly where it was stored;
# and closing stores where it really was. On one and two monitors, at scale 1 and 1.25.
source "$(dirname "$0")/lib.sh"

# Room for two monitors; with one, the right half of the screen is on no monitor, as after
# unplugging one.
start_desktop 2048x768x24

# Monitor A at the left, the primary, and with "two" monitor B right of it; 1024×768 each.
set_monitors() {
    local name
    for name in A B; do
        xrandr --listmonitors | grep -q " [*]*$name " && xrandr --delmonitor "$name"
    done
    xrandr --setmonitor '*A' 1024/270x768/200+0+0 screen
    if [ "$1" = two ]; then
        xrandr --setmonitor B 1024/270x768/200+1024+0 none
    fi
}

stored_value() { sed -n "s/^$1=//p" "$APP_DIR/vistrel.ini"; }
within() { local d=$(($1 - $2)); [ "${d#-}" -le "$3" ]; }
# Whether the frame's top-left is at native (X, Y), within TOLERANCE, and its size is the stored
# 208×227 at scale FACTOR, within TOLERANCE.
frame_at() {
    local x=$1 y=$2 factor=$3 tolerance=$4 fx fy fw fh
    read -r fx fy fw fh < <(frame_geometry)
    within "$fx" "$x" "$tolerance" && within "$fy" "$y" "$tolerance" &&
        within "$fw" "$(awk -v f="$factor" 'BEGIN { printf "%d", 208 * f + 0.5 }')" "$tolerance" &&
        within "$fh" "$(awk -v f="$factor" 'BEGIN { printf "%d", 227 * f + 0.5 }')" "$tolerance"
}

# monitors, scale of A and B, stored left and top, where the frame comes up (native pixels), the
# left and top stored at close (Qt's pixels)
cases=(
    # Wholly off every monitor: onto the nearest, moved as little as it takes.
    "one 1 -2147483648 100 0 100 0 100"
    "one 1 -2147483648 -2147483648 0 0 0 0"
    "one 1 5000 5000 816 541 816 541"
    "one 1 1300 200 816 200 816 200"
    "two 1 3000 100 1840 100 1840 100"
    "two 1 -500 900 0 541 0 541"
    # Partly on a monitor: exactly where it was stored. (Openbox itself keeps a tenth of a window on
    # the screen, and pulls in one that grows past the right edge; the model's table has the rest.)
    "one 1 -150 -100 -150 -100 -150 -100"
    "one 1 100 650 100 650 100 650"
    "two 1 1300 200 1300 200 1300 200"
    # At scale 1.25 Qt's pixels are 1.25 native ones: A is 819×614 of them, B begins at 1024.
    "one 1.25 5000 5000 764 484 611 387"
    "one 1.25 100 550 125 688 100 550"
    "two 1,1.25 3000 100 1788 125 1635 100"
)
for case in "${cases[@]}"; do
    read -r monitors scales left top x y stored_left stored_top <<<"$case"
    IFS=, read -r scale_a scale_b <<<"$scales"
    factor=${scale_b:-$scale_a}
    # Native pixels are whole Qt pixels only at whole factors.
    tolerance=0
    [ "$factor" = 1 ] || tolerance=2
    set_monitors "$monitors"
    what="$monitors monitor(s) at scale $scales, stored at $left,$top"
    QT_SCREEN_SCALE_FACTORS="A=$scale_a;B=${scale_b:-$scale_a}" \
        start_app $'[Position]\nLeft='"$left"$'\nTop='"$top"$'\nHeight=227\nwidth=208\n'
    wait_for frame_at "$x" "$y" "$factor" "$tolerance" || fail "$what: frame at $(frame_geometry), expected $x $y"
    press alt+F4
    expect_exit 0
    within "$(stored_value Left)" "$stored_left" "$((tolerance / 2))" &&
        within "$(stored_value Top)" "$stored_top" "$((tolerance / 2))" &&
        [ "$(stored_value Height) $(stored_value width)" = "227 208" ] ||
        fail "$what: closing stored $(grep -E '^(Left|Top|Height|width)=' "$APP_DIR/vistrel.ini" | paste -sd' ')"
done
