#!/usr/bin/env bash
# The real program in a headless GNOME Wayland session, started as a user starts it there, checked
# from outside: the caption and the colour while the real pointer moves over native Wayland and
# over X11 windows, the view at zoom 4 as the window shows it, the window above a Wayland window
# activated after it, the permission kept in the settings file so that the next start asks
# nothing, the message when the portal refuses or is not there, and the pixel inspector: the colour
# copied in each format and averaged over each sample size, and the distance in the caption.
source "$(dirname "$0")/session.sh"

start_wayland_session
start_remote_pointer

# The permission a user gave in the portal's dialog at an earlier start, kept under this token.
token=$(new_restore_token)
grant_restore_token "$token"
# The session itself: the portal grants a kept permission without a dialog.
probe_token=$(new_restore_token)
grant_restore_token "$probe_token"
probe=$("$VISTREL_TEST_TOOLS/portal_probe" 10 "$probe_token") || fail "the portal did not grant a kept permission: $probe"

# A Wayland window over the whole monitor painting the coordinate pattern, so that its pixels are
# the screen's, and an X11 window of one colour over it.
start_colour_window pattern wayland --maximized pattern
wait_for grep -qx 'shown 1280x1024' "$E2E_WORK/pattern.log" || fail "the pattern window did not fill the monitor"
timeout=30 wait_for pointer_reaches pattern 1279 1023 1279 1023 ||
    fail "the pointer sent to 1279 1023 is at $(pointer_on pattern) on the pattern window, which should be at 0 0"
x11_colour='#3366CC'
start_colour_window x11 xcb --geometry 240x180+100+600 "$x11_colour"
x11_window=$(xdotool search --name '^x11$')
[ "$(xwininfo -id "$x11_window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')" = "100 600" ] ||
    fail "the X11 window is not where it asked to be: $(xwininfo -id "$x11_window")"

# XWayland's root window shows none of the screen: the view is read from the program's window.
take_shot() { import -window "$APP_WINDOW" "$1"; }
client_in_shot() { read -r _ _ w h < <(client_geometry) && echo 0 0 "$w" "$h"; }
pixel_at() { region_pixels "$1" "1x1+$2+$3" | awk '{print $1, $2, $3}'; }

clipboard_is() { [ "$(xclip -selection clipboard -o)" = "$1" ]; }
main_window() { { windows_of_type NORMAL; windows_of_type UTILITY; } | grep .; }
# Alt+F4 as the desktop takes it: mutter closes the active window, the program saves and ends.
close_app() {
    xdotool windowactivate --sync "$APP_WINDOW" 2>/dev/null || true
    press_key 0xffe9+0xffc1
}
settings_file() { cat "$APP_DIR/vistrel.ini"; }
# The settings file from [Default] on, without the colour history's section, which the copies add
# at the end.
default_section_on() { sed -n '/^\[Default\]$/,$p' "$APP_DIR/vistrel.ini" | sed '/^\[History\]$/,$d'; }
stored_token() { sed -n 's/^RestoreToken=//p' "$APP_DIR/vistrel.ini"; }
uuid='^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'

# On top, zoom 4, fast, without crosshair, at the right of the monitor; the kept permission.
settings=$'[Position]\nLeft=900\nTop=40\nHeight=320\nwidth=340\n\n[Default]\nSettings=0145H1\nGrid=0\n'
start_app "$settings"$'\n[ScreenCast]\nRestoreToken='"$token"$'\n'

# Where the pointer goes, what is under it there and its colour: the monitor's corners and the
# X11 window's, where the stream and its placement must agree to the pixel. (mutter draws a
# shadow just around the X11 window.) No two rows in a row copy the same colour, so that each copy
# shows anew.
while read -r -u 3 x y over colour; do
    [ "$colour" = pattern ] && colour=$(hex_at "$x" "$y")
    move_pointer "$x" "$y"
    wait_for title_is "X:$x Y:$y" ||
        fail "over the $over window at $x $y, the caption is '$(window_title)'"
    press ctrl+shift+c
    wait_for clipboard_is "$colour" ||
        fail "over the $over window at $x $y, Copy Color Value gave '$(xclip -selection clipboard -o 2>&1)', not $colour"
done 3<<EOF
613  441  Wayland  pattern
150  650  X11      $x11_colour
0    0    Wayland  pattern
100  600  X11      $x11_colour
1279 1023 Wayland  pattern
339  779  X11      $x11_colour
60   690  Wayland  pattern
380  690  Wayland  pattern
EOF

no_message_box || fail "a message showed with the portal's permission kept"

# The view: every screen pixel a 4×4 block, the pointer's under the view's centre.
move_pointer 613 441
wait_for title_is "X:613 Y:441" || fail "the caption is '$(window_title)', the pointer at 613 441"
expect_view 4 613 441
read -r view_x view_y view_width view_height < <(view_region "$E2E_WORK/screen.png")
# The view pixel that shows the one under the pointer, in the window.
centre_x=$((view_x + view_width / 2)) centre_y=$((view_y + view_height / 2))

# A Wayland window covering the monitor comes up after the program and is activated by a click.
start_colour_window cover wayland --maximized '#00C000'
cover_pid=${E2E_PIDS[-1]}
wait_for grep -qx 'shown 1280x1024' "$E2E_WORK/cover.log" || fail "the covering window did not fill the monitor"
timeout=30 wait_for pointer_reaches cover 400 300 400 300 || fail "the covering window did not see the pointer"
click
wait_for grep -qx active "$E2E_WORK/cover.log" || fail "the covering window did not become active"
view_centre() { take_shot "$E2E_WORK/above.png" && pixel_at "$E2E_WORK/above.png" "$centre_x" "$centre_y"; }
view_centre_is() { [ "$(view_centre)" = "$1" ]; }
wait_for title_is "X:400 Y:300" || fail "over the covering window, the caption is '$(window_title)'"
wait_for view_centre_is "0 192 0" || fail "over the covering window, the view's centre is $(view_centre)"
# Over a corner of the program's own colour panel, the view shows the program's window, not the
# covering window: the program is above it.
read -r client_x client_y client_width client_height < <(client_geometry)
move_pointer $((client_x + 2)) $((client_y + client_height - 2))
wait_for title_is "X:$((client_x + 2)) Y:$((client_y + client_height - 2))" ||
    fail "over the program's window, the caption is '$(window_title)'"
own_pixel() { take_shot "$E2E_WORK/own.png" && pixel_at "$E2E_WORK/own.png" 2 $((client_height - 2)); }
view_shows_itself() { [ "$(view_centre)" = "$(own_pixel)" ]; }
wait_for view_shows_itself ||
    fail "the covering window is above the program: the view's centre is $(view_centre), the program's own pixel $(own_pixel)"
has_state _NET_WM_STATE_ABOVE || fail "the window is no longer above the others: $(net_wm_state)"
# The program becomes the active window again as a user makes it so, with a click.
click

# Closing keeps the settings and, after them, the permission's token.
close_app
expect_exit 0
first_token=$(stored_token)
[[ "$first_token" =~ $uuid ]] || fail "no restore token kept after the settings: $(settings_file)"
# The readout's keys, at their defaults, after the others of [Default], and the token after them.
[ "$(default_section_on)" = $'[Default]\nSettings=0145H1\nGrid=0\nColorFormat=rgb\nSampleSize=1\n\n[ScreenCast]\nRestoreToken='"$first_token" ] ||
    fail "the settings file does not end in the readout's keys and then the token: $(settings_file)"
[ "$(grep '^\[' "$APP_DIR/vistrel.ini" | tr '\n' ' ')" = "[Position] [Default] [ScreenCast] [History] " ] ||
    fail "the settings' sections are not kept before the token's: $(settings_file)"

# The next start takes the kept token: no dialog, and the view follows the pointer at once.
start_app
move_pointer 500 400
wait_for title_is "X:500 Y:400" || fail "at the second start, the caption is '$(window_title)'"
! share_dialog >/dev/null || fail "the second start showed the portal's dialog"
! message_box >/dev/null || fail "the second start showed a message"
close_app
expect_exit 0
# This portal hands back the token it restored from.
[ "$(stored_token)" = "$first_token" ] || fail "the second start kept '$(stored_token)', not $first_token"

# The desktop stops sharing the screen, as GNOME's "stop" in the top bar does: the portal's
# backend ends its screen cast with mutter, which takes the streams away. The program says so,
# keeps the last picture and the pointer's last known place, and goes on.
app_session() { portal_session_of "$APP_PID"; }
stop_sharing() {
    gdbus call --session --dest org.freedesktop.impl.portal.desktop.gnome --object-path "$1" \
        --method org.freedesktop.impl.portal.Session.Close >/dev/null
}
start_app
move_pointer 300 200
wait_for title_is "X:300 Y:200" || fail "before sharing stopped, the caption is '$(window_title)'"
# The covering window is still above the pattern.
wait_for view_centre_is "0 192 0" || fail "before sharing stopped, the view's centre is $(view_centre)"
session=$(app_session) || fail "the program has no connection to the session bus"
stop_sharing "$session" || fail "the portal's backend did not end $session"
wait_for message_box || fail "sharing stopped: no message"
# Away from the message box, which XWayland sees the pointer over.
move_pointer 150 900
wait_for title_is "X:300 Y:200 (screen not readable)" || fail "sharing stopped: the caption is '$(window_title)'"
view_centre_is "0 192 0" || fail "sharing stopped: the view's centre is $(view_centre), not the last picture's"
xdotool windowactivate --sync "$(message_box | head -n 1)" key Return
wait_for no_message_box || fail "sharing stopped: the message did not close"
close_app
expect_exit 0

# Without the portal's permission, the program says so and goes on: refused in the portal's dialog
# (no kept token, so the dialog shows), or no portal at all on the bus.
refuse_in_dialog() {
    launch_app "$settings"
    cancel_share_dialog "with no kept token"
}
start_without_portal() {
    start_empty_bus
    DBUS_SESSION_BUS_ADDRESS=$EMPTY_BUS launch_app "$settings"
}
title_unreadable() { [[ "$(window_title)" =~ ^X:-?[0-9]+\ Y:-?[0-9]+\ \(screen\ not\ readable\)$ ]]; }
starts=(refuse_in_dialog start_without_portal)
share_dialog_reachable || starts=(start_without_portal)
for start in "${starts[@]}"; do
    $start
    wait_for message_box || fail "$start: no message"
    xdotool windowactivate --sync "$(message_box | head -n 1)" key Return
    wait_for no_message_box || fail "$start: the message did not close"
    kill -0 "$APP_PID" 2>/dev/null || fail "$start: the program ended"
    APP_WINDOW=$(main_window | head -n 1) || fail "$start: the window is gone"
    # XWayland shows other programs' windows as black: no colour to show, copy or hold.
    wait_for title_unreadable || fail "$start: the caption is '$(window_title)', not one of a screen not readable"
    if [ "$start" = refuse_in_dialog ]; then
        # A refusal at the start offers the way back: Share Screen Again asks again.
        press alt+f g
        cancel_share_dialog "shared again after a refusal at the start"
        wait_for message_box || fail "refused again: no message"
        xdotool windowactivate --sync "$(message_box | head -n 1)" key Return
        wait_for no_message_box || fail "refused again: the message did not close"
    fi
    close_app
    expect_exit 0
done

# The pixel inspector reads the stream as the view does. With the covering window gone, the
# pattern shows again; the program starts with a kept permission and the readout's format and
# sample size in its settings file, once for each pair.
kill "$cover_pid"
timeout=30 wait_for pointer_reaches pattern 700 500 700 500 ||
    fail "with the covering window gone, the pattern window did not see the pointer: $(pointer_on pattern)"
inspector_token=$(new_restore_token)
grant_restore_token "$inspector_token"

# What Copy Color Value gives in FORMAT with SIZE×SIZE samples around X Y of the pattern: the mean
# of the square's pixels on the monitor, each channel rounded halves up, in that format.
expected_copy() {
    awk -v format="$1" -v size="$2" -v px="$3" -v py="$4" '
        # n / d to the nearest whole number, halves up (n >= 0, d > 0).
        function rounded(n, d) { return int((2 * n + d) / (2 * d)) }
        function hue(r, g, b, hi, lo,    d, sixtieths) {
            d = hi - lo
            if (d == 0) return 0
            if (hi == r) sixtieths = 60 * (g - b) + (g < b ? 360 * d : 0)
            else if (hi == g) sixtieths = 60 * (b - r) + 120 * d
            else sixtieths = 60 * (r - g) + 240 * d
            return rounded(sixtieths, d) % 360
        }
        function fraction(c,    t) { t = rounded(1000 * c, 255); return sprintf("%d.%03d", int(t / 1000), t % 1000) }
        BEGIN {
            reach = int(size / 2)
            for (y = py - reach; y <= py + reach; y++) {
                for (x = px - reach; x <= px + reach; x++) {
                    if (x < 0 || y < 0 || x >= 1280 || y >= 1024) continue
                    red += x % 256; green += y % 256; blue += (3 * (x % 256) + 5 * (y % 256)) % 256; count++
                }
            }
            r = rounded(red, count); g = rounded(green, count); b = rounded(blue, count)
            hi = r > g ? r : g; hi = hi > b ? hi : b
            lo = r < g ? r : g; lo = lo < b ? lo : b
            if (format == "rgb" || format == "hex") {
                printf "#%02X%02X%02X\n", r, g, b
            } else if (format == "hsl") {
                room = 255 - (hi + lo > 255 ? hi + lo - 255 : 255 - hi - lo)
                printf "hsl(%d, %d%%, %d%%)\n", hue(r, g, b, hi, lo), room ? rounded(100 * (hi - lo), room) : 0,
                    rounded(100 * (hi + lo), 510)
            } else if (format == "hsv") {
                printf "hsv(%d, %d%%, %d%%)\n", hue(r, g, b, hi, lo), hi ? rounded(100 * (hi - lo), hi) : 0,
                    rounded(100 * hi, 255)
            } else if (format == "float") {
                printf "%s, %s, %s\n", fraction(r), fraction(g), fraction(b)
            }
        }'
}
inspector_settings() {
    printf '%sColorFormat=%s\nSampleSize=%s\n\n[ScreenCast]\nRestoreToken=%s\n' "$settings" "$1" "$2" "$inspector_token"
}
# Closes the program and checks that it kept FORMAT and SIZE after the other keys, and the token
# after them.
close_inspector() {
    close_app
    expect_exit 0
    [ "$(default_section_on)" = $'[Default]\nSettings=0145H1\nGrid=0\nColorFormat='"$1"$'\nSampleSize='"$2"$'\n\n[ScreenCast]\nRestoreToken='"$inspector_token" ] ||
        fail "with ColorFormat=$1 and SampleSize=$2, the program kept: $(settings_file)"
}

# Format, sample size and point. The points: squares that wrap past 255 in some channel (the mean
# of one that does not is its centre's colour), and the monitor's corners and edges, where the
# pixels off the desktop are left out.
running=
copied=
while read -r -u 3 format size x y; do
    if [ "$format $size" != "$running" ]; then
        [ -z "$running" ] || close_inspector $running
        start_app "$(inspector_settings "$format" "$size")"
        running="$format $size"
        copied=
    fi
    expected=$(expected_copy "$format" "$size" "$x" "$y")
    # Each copy must show anew.
    [ "$expected" != "$copied" ] || fail "the table copies $expected twice in a row, at $x $y"
    move_pointer "$x" "$y"
    wait_for title_is "X:$x Y:$y" || fail "with $format $size×$size at $x $y, the caption is '$(window_title)'"
    ! share_dialog >/dev/null || fail "with ColorFormat=$format and SampleSize=$size, the portal's dialog showed"
    press ctrl+shift+c
    wait_for clipboard_is "$expected" ||
        fail "with $format $size×$size at $x $y, Copy Color Value gave '$(xclip -selection clipboard -o 2>&1)', not '$expected'"
    copied=$expected
done 3<<EOF
hsl   1 613  441
hsl   1 0    0
hsl   1 700  500
hsl   1 1279 1023
float 3 256  512
float 3 0    0
float 3 1279 1023
float 3 640  0
float 3 0    300
hsv   7 511  767
hsv   7 1279 0
hsv   7 2    1021
hex   5 613  441
hex   5 767  255
hex   5 1278 1
EOF

# Measuring: Ctrl+M sets the anchor at the pointer; the caption then adds the offset from it and
# the distance, and Ctrl+M again takes them away.
measured() {
    awk -v x="$1" -v y="$2" -v ax="$3" -v ay="$4" \
        'BEGIN {
            a = atan2(ay - y, x - ax) * 45 / atan2(1, 1); if (a <= 0) a += 360
            angle = sprintf("%.1f", a); if (angle == "360.0") angle = "0.0"
            printf "X:%d Y:%d  \xCE\x94 %d,%d  %.1f  %s\xC2\xB0\n", x, y, x - ax, y - ay, sqrt((x - ax) ^ 2 + (y - ay) ^ 2), angle
        }'
}
anchor_x=613 anchor_y=441
move_pointer $anchor_x $anchor_y
wait_for title_is "X:$anchor_x Y:$anchor_y" || fail "before measuring, the caption is '$(window_title)'"
press ctrl+m
wait_for title_is "$(measured $anchor_x $anchor_y $anchor_x $anchor_y)" ||
    fail "with the anchor set at $anchor_x $anchor_y, the caption is '$(window_title)'"
while read -r -u 3 x y; do
    move_pointer "$x" "$y"
    wait_for title_is "$(measured "$x" "$y" $anchor_x $anchor_y)" ||
        fail "measuring from $anchor_x $anchor_y at $x $y, the caption is '$(window_title)', not '$(measured "$x" "$y" $anchor_x $anchor_y)'"
done 3<<EOF
644  429
0    0
1279 1023
600  441
EOF
press ctrl+m
wait_for title_is "X:600 Y:441" || fail "with the anchor cleared, the caption is '$(window_title)'"
move_pointer 250 260
wait_for title_is "X:250 Y:260" || fail "with the anchor cleared, at 250 260 the caption is '$(window_title)'"
close_inspector $running
