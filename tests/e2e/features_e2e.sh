#!/usr/bin/env bash
# The arrow keys, the colour as text, the wheel and the pixel grid with the real program under a
# window manager, checked from outside: the real pointer, the caption, the clipboard as another
# program reads it, the view on screen and the settings file.
source "$(dirname "$0")/lib.sh"

start_desktop
paint_coordinate_pattern
start_app

pointer_location() { xdotool getmouselocation --shell | awk -F= '$1 == "X" {x = $2} $1 == "Y" {y = $2} END {print x, y}'; }
pointer_is() { [ "$(pointer_location)" = "$1 $2" ]; }
# The real pointer and the caption both show (X, Y).
expect_pointer() {
    local when=${3:+, $3}
    wait_for pointer_is "$1" "$2" || fail "the pointer is at $(pointer_location), expected $1 $2$when"
    wait_for title_is "X:$1 Y:$2" || fail "the pointer is at $1 $2, the title is '$(window_title)'$when"
}

xdotool mousemove 613 441
expect_pointer 613 441

# One pixel, ten with Shift; the view follows.
press Right
expect_pointer 614 441
press shift+Down
expect_pointer 614 451
press shift+Left Up
expect_pointer 604 450
expect_view 1 604 450

# The pointer stays on the screen.
xdotool mousemove 1020 3
expect_pointer 1020 3
press shift+Right shift+Up
expect_pointer 1023 0
press Right Up
expect_pointer 1023 0

# An open menu takes the arrows. A click beside the menu closes it and leaves the menu bar alone
# (Escape would hand the keys to the menu bar); the next arrow reaches the window again.
xdotool mousemove 613 441
expect_pointer 613 441
press alt+v
menu_open() {
    local window
    for window in $(xdotool search --all --onlyvisible --pid "$APP_PID"); do
        xprop -id "$window" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_POPUP_MENU && return 0
    done
    return 1
}
wait_for menu_open || fail "Alt+V opened no menu"
xdotool key Down Down shift+Down
xdotool click 1
menu_closed() { ! menu_open; }
wait_for menu_closed || fail "a click beside the menu did not close it"
pointer_is 613 441 || fail "the arrows went to the pointer while the menu was open: $(pointer_location)"
press Right
expect_pointer 614 441 "after the menu closed"

# The colour as text: red is the column, green the row, blue (3·red + 5·green), all mod 256.
hex_at() {
    local r=$(($1 % 256)) g=$(($2 % 256))
    printf '#%02X%02X%02X' "$r" "$g" $(((3 * r + 5 * g) % 256))
}
clipboard_is() { [ "$(xclip -selection clipboard -o)" = "$1" ]; }
clipboard_has_png() { xclip -selection clipboard -t TARGETS -o | grep -qx image/png; }
press ctrl+shift+c
wait_for clipboard_is "$(hex_at 614 441)" ||
    fail "the clipboard holds '$(xclip -selection clipboard -o 2>&1)', expected $(hex_at 614 441)"

# Locked, the readout keeps its colour while the pointer steps on, and so does the copied text.
# The picture goes to the clipboard in between, so the text must come anew.
press ctrl+l Right
wait_for pointer_is 615 441 || fail "locked, the pointer is at $(pointer_location), expected 615 441"
title_is "X:614 Y:441" || fail "locked, yet the title became '$(window_title)'"
press ctrl+c
wait_for clipboard_has_png || fail "no image/png on the clipboard after Ctrl+C"
press ctrl+shift+c
wait_for clipboard_is "$(hex_at 614 441)" ||
    fail "locked, the clipboard holds '$(xclip -selection clipboard -o 2>&1)', expected $(hex_at 614 441)"
press ctrl+l
expect_pointer 615 441

# Where the view lies on the screen, found while it shows the pattern.
xdotool mousemove 613 441
expect_view 1 613 441
read -r view_x view_y view_width view_height < <(view_region "$E2E_WORK/screen.png")

# The screen changes under the still pointer, with nothing else to wake the program: the view and
# the copied colour follow.
view_corner_is() {
    local r g b
    take_shot "$E2E_WORK/flip.png"
    read -r r g b < <(region_pixels "$E2E_WORK/flip.png" "1x1+$((view_x + 2))+$((view_y + 2))")
    [ "$r $g $b" = "$1" ]
}
xsetroot -solid '#1E5A3C'
wait_for view_corner_is "30 90 60" || fail "the view did not follow the screen under the still pointer"
press ctrl+shift+c
wait_for clipboard_is "#1E5A3C" ||
    fail "the screen changed under the pointer, the clipboard holds '$(xclip -selection clipboard -o 2>&1)'"
paint_coordinate_pattern
expect_view 1 613 441

# The wheel over the view steps the zoom up and down, stopping at 8; each time the pointer then
# leaves the view so that it shows the pattern again.
wheel() {
    xdotool mousemove $((view_x + view_width / 2)) $((view_y + view_height / 2)) click --repeat "$2" "$1" \
        mousemove 613 441
}
wheel 4 1
expect_view 2 613 441
wheel 4 3
expect_view 8 613 441
wheel 5 1
expect_view 4 613 441

# The grid over a screenshot's view, checked against the copied picture: every pixel where they
# differ is a grid pixel (the picture's pixel, each channel 3/16 of the way toward black where the
# pixel is light, toward white where it is dark), the differing pixels fill whole columns and rows
# ZOOM apart, and the copy shows nothing but the pattern.
grid_report() {
    local zoom=$1 shot=$E2E_WORK/grid.png copy=$E2E_WORK/copy.png geometry
    geometry="${view_width}x${view_height}+${view_x}+${view_y}"
    import -window root "$shot"
    [ "$(identify -format '%wx%h' "$copy")" = "${view_width}x${view_height}" ] ||
        { echo "the copy is $(identify -format '%wx%h' "$copy"), the view ${view_width}x${view_height}"; return 1; }
    paste -d' ' <(region_pixels "$shot" "$geometry") <(convert "$copy" -depth 8 rgb:- | od -An -v -tu1 -w3) |
        awk -v w="$view_width" -v h="$view_height" -v z="$zoom" '
        function mod256(v) { v %= 256; return v < 0 ? v + 256 : v }
        function line_colour(r, g, b) {
            if (int((77 * r + 150 * g + 29 * b) / 256) >= 128) return int(r * 13 / 16) " " int(g * 13 / 16) " " int(b * 13 / 16)
            return 255 - int((255 - r) * 13 / 16) " " 255 - int((255 - g) * 13 / 16) " " 255 - int((255 - b) * 13 / 16)
        }
        function spaced(kind, line, size, n,   i, list) {
            n = 0
            for (i = 1; i < size; i++) if (!(i in line)) list[++n] = i
            if (n == 0) { printf "no grid %s\n", kind; return 0 }
            if (list[1] > z || list[n] < size - z) { printf "grid %s from %d to %d in %d\n", kind, list[1], list[n], size; return 0 }
            for (i = 2; i <= n; i++) if (list[i] - list[i - 1] != z) {
                printf "grid %s %d and %d are not %d apart\n", kind, list[i - 1], list[i], z; return 0
            }
            return 1
        }
        {
            x = (NR - 1) % w; y = int((NR - 1) / w)
            if (mod256($6 - 3 * $4 - 5 * $5) != 0 && !bad++) first = sprintf("the copy has (%d,%d) = %s %s %s", x, y, $4, $5, $6)
            if ($1 == $4 && $2 == $5 && $3 == $6) { plain_column[x] = 1; plain_row[y] = 1; next }
            grid = line_colour($4, $5, $6)
            if ($1 " " $2 " " $3 != grid && !bad++) first = sprintf("(%d,%d) is %s %s %s, neither the picture nor the grid", x, y, $1, $2, $3)
            differ[x, y] = 1
        }
        END {
            if (bad) { print first; exit 1 }
            for (key in differ) {
                split(key, at, SUBSEP)
                if ((at[1] in plain_column) && (at[2] in plain_row)) { printf "(%d,%d) differs off the grid\n", at[1], at[2]; exit 1 }
            }
            if (!spaced("columns", plain_column, w) || !spaced("rows", plain_row, h)) exit 1
        }'
}
# Copies the view and waits until the screen shows that picture with the grid over it at ZOOM.
# A copy made before the tick that drew the new zoom differs off the grid; then both are taken anew.
expect_grid() {
    local zoom=$1 tries=30 report
    until press ctrl+c && xclip -selection clipboard -t image/png -o >"$E2E_WORK/copy.png" &&
        report=$(grid_report "$zoom"); do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "zoom $zoom with the grid: ${report:-no image/png on the clipboard}"
        sleep 0.1
    done
}

press ctrl+g
expect_grid 4
press ctrl+F4
expect_grid 8
# Nothing below zoom 4.
press ctrl+F2
expect_view 2 613 441

# The grid is stored in a key of its own after the code, and comes back at the next start.
press alt+F4
expect_exit 0
grep -qx 'Grid=1' "$APP_DIR/vistrel.ini" || fail "no Grid=1 in $(cat "$APP_DIR/vistrel.ini")"
grep -qx 'Settings=0125H1' "$APP_DIR/vistrel.ini" || fail "the code is not 0125H1: $(cat "$APP_DIR/vistrel.ini")"
[ "$(sed -n '/^Settings=/{n;p}' "$APP_DIR/vistrel.ini")" = Grid=1 ] ||
    fail "Grid does not follow the code: $(cat "$APP_DIR/vistrel.ini")"
start_app
xdotool mousemove 613 441
expect_view 2 613 441
press ctrl+F4
expect_grid 8
press alt+F4
expect_exit 0
