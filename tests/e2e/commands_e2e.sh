#!/usr/bin/env bash
# The View and File commands, driven by their shortcuts and the menu and checked from outside: the
# magnification on screen, the lock, the clipboard as another program reads it, the saved file and
# the About box.
source "$(dirname "$0")/lib.sh"

start_desktop
paint_coordinate_pattern
# The save dialog opens in the program's working directory: an empty one, so that the dialog's
# completion has nothing to offer for the name typed below.
pictures=$E2E_WORK/pictures
mkdir "$pictures"
APP_WORKING_DIR=$pictures start_app


# Both images have the same size and no pixel differs.
expect_same_picture() {
    local what=$1 expected=$2 actual=$3 size differing
    size=$(identify -format '%wx%h' "$actual")
    [ "$size" = "$(identify -format '%wx%h' "$expected")" ] ||
        fail "$what is $size, the view $(identify -format '%wx%h' "$expected")"
    differing=$(compare -metric AE "$expected" "$actual" null: 2>&1) || true
    [ "$differing" = 0 ] || fail "$what differs from the view in $differing pixels"
}

# Odd coordinates: the capture is centred differently for odd and even sizes.
xdotool mousemove 613 441
wait_for title_is "X:613 Y:441" || fail "pointer at (613,441), title is '$(window_title)'"
expect_view 1 613 441

for command in "2 ctrl+F2" "8 ctrl+F4" "4 ctrl+F3" "1 ctrl+F1" "8 ctrl+F4"; do
    read -r zoom key <<<"$command"
    press "$key"
    expect_view "$zoom" 613 441
done

# Nothing shows the lock itself, so the crosshair, asked for after it, tells when it is in force:
# keys are handled in order. Once the crosshair is gone again, the view must still show the old
# place, and the caption too, though the pointer has moved and ticks have run since.
screen=$E2E_WORK/screen.png
view_unchanged() { import -window root "$screen" && view_shows "$screen" 8 613 441; }
crosshair_shown() { import -window root "$screen" && ! view_shows "$screen" 8 613 441; }
press ctrl+l ctrl+h
wait_for crosshair_shown || fail "the crosshair did not show"
xdotool mousemove 500 520
press ctrl+h
wait_for view_unchanged || fail "view locked, yet it changed: $(view_unchanged)"
title_is "X:613 Y:441" || fail "view locked, yet the title became '$(window_title)'"
view=$E2E_WORK/view.png
convert "$screen" -crop "$(view_region "$screen" | awk '{print $3 "x" $4 "+" $1 "+" $2}')" +repage "$view"

press ctrl+c
clipboard_has_png() { xclip -selection clipboard -t TARGETS -o | grep -qx image/png; }
wait_for clipboard_has_png ||
    fail "no image/png on the clipboard after Ctrl+C: $(xclip -selection clipboard -t TARGETS -o 2>&1 | paste -sd' ')"
xclip -selection clipboard -t image/png -o >"$E2E_WORK/clipboard.png"
expect_same_picture "the clipboard's image" "$view" "$E2E_WORK/clipboard.png"

# A name typed without an extension gets ".bmp".
press ctrl+s
save_dialog() { windows_titled '.*Save.*'; }
wait_for save_dialog || fail "Ctrl+S opened no window titled with 'Save'"
not_above || fail "the save dialog is open and the window is still above the others: $(net_wm_state)"
# Keys typed before the window manager has given the dialog the focus would go to the main
# window, which the modal dialog blocks.
dialog=$(save_dialog | head -n 1)
wait_for has_keyboard "$dialog" || fail "the save dialog did not get the keyboard focus"
xdotool type picture
xdotool key Return
no_save_dialog() { ! save_dialog; }
wait_for no_save_dialog || fail "the save dialog stayed open after Enter"
picture=$pictures/picture.bmp
wait_for test -s "$picture" || fail "no $picture after saving: $(ls "$pictures")"
[ "$(head -c 2 "$picture")" = BM ] || fail "$picture does not start with BM"
# ImageMagick calls a BMP with the 40-byte BITMAPINFOHEADER "BMP3".
format=$(identify -format '%m' "$picture")
[ "$format" = BMP3 ] || fail "identify reads $picture as $format, not BMP3"
expect_same_picture "$picture" "$view" "$picture"
wait_for has_state _NET_WM_STATE_ABOVE || fail "saved, the window is not above the others: $(net_wm_state)"

press ctrl+l
wait_for title_is "X:500 Y:520" || fail "view unlocked, the title is '$(window_title)'"
expect_view 8 500 520

# The About box is modal; the refresh goes on behind it. The pointer stays clear of the box, which
# sits at the screen's centre.
press alt+f
xdotool key a
about_box() { windows_titled Vistrel; }
wait_for about_box || fail "File, About opened no window titled Vistrel"
# Its outer frame, the window manager's, is centred on the screen.
about_centred() {
    local x y w h
    read -r x y w h < <(frame_geometry "$(about_box)")
    [ $(((2 * x + w - 1024) ** 2 <= 4 && (2 * y + h - 768) ** 2 <= 4)) = 1 ]
}
wait_for about_centred || fail "the About box's frame is at $(frame_geometry "$(about_box)"), not centred on 1024x768"
not_above || fail "the About box is open and the window is still above the others: $(net_wm_state)"
xdotool mousemove 800 600
wait_for title_is "X:800 Y:600" || fail "About box open, the title is '$(window_title)'"
expect_view 8 800 600
wait_for has_keyboard "$(about_box)" || fail "the About box did not get the keyboard focus"
xdotool key Return
no_about_box() { ! about_box; }
wait_for no_about_box || fail "Enter did not close the About box"
wait_for has_state _NET_WM_STATE_ABOVE || fail "About box closed, the window is not above the others: $(net_wm_state)"
xdotool mousemove 777 555
wait_for title_is "X:777 Y:555" || fail "About box closed, the title is '$(window_title)'"
