#!/usr/bin/env bash
# The real program in a headless KDE Plasma session (KWin 5.27 with its XWayland, the portal's KDE
# backend), started as a user starts it there, checked from outside: the caption before the desktop
# has told where the pointer is, the caption following the real pointer, the window above a native
# Wayland window activated after it, and the permission kept in the settings file so that the next
# start asks nothing. Headless KWin 5.27 casts only the pointer (its buffers hold no picture), so
# the view itself cannot be checked here; the GNOME table checks it.
source "$(dirname "$0")/session.sh"

start_kde_session
start_fake_pointer

# The session itself: the portal grants a kept permission without its chooser.
probe_token=$(new_restore_token)
grant_kde_restore_token "$probe_token"
probe=$("$VISTREL_TEST_TOOLS/portal_probe" 10 "$probe_token") || fail "the portal did not grant a kept permission: $probe"

main_window() { { windows_of_type NORMAL; windows_of_type UTILITY; } | grep .; }
# Alt+F4 as the desktop takes it: KWin closes the active window, the program saves and ends.
close_app() {
    xdotool windowactivate --sync "$APP_WINDOW" 2>/dev/null || true
    press_key 56+62
}
# The caption shows the pointer at X Y. Headless KWin 5.27's buffers hold no picture, so the program
# may rightly add that the screen is not readable; the position is what this table checks.
caption_shows() { [[ "$(window_title)" =~ ^X:$1\ Y:$2(\ \(screen\ not\ readable\))?$ ]]; }
settings_file() { cat "$APP_DIR/vistrel.ini"; }
stored_token() { sed -n 's/^RestoreToken=//p' "$APP_DIR/vistrel.ini"; }
uuid='^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
# The program's stream, once PipeWire has it running with a format agreed: the desktop's cast has
# reached the program. (One program runs at a time; its stream bears its name.)
app_streaming() {
    pw-dump | awk '
        /^  \{/ { state = ""; name = "" }
        /"state": / { state = $2 }
        /"node.name": "vistrel"/ { name = 1 }
        /^  \}/ && name && state == "\"running\"," { found = 1 }
        END { exit !found }'
}

# On top, zoom 4, at the right of the monitor; the kept permission.
token=$(new_restore_token)
grant_kde_restore_token "$token"
settings=$'[Position]\nLeft=900\nTop=40\nHeight=320\nwidth=340\n\n[Default]\nSettings=0145H1\nGrid=0\n'

# Starts the program with SETTINGS, if given, and waits until the desktop's cast reaches it; sets
# APP_WINDOW. KWin sends the pointer only when it moves: a move before then goes unseen.
# A refused permission ends in a message instead.
streaming_or_message() { app_streaming || message_box; }
start_streaming_app() {
    launch_app "$@"
    wait_for main_window || fail "the program showed no window"
    APP_WINDOW=$(main_window | head -n 1)
    timeout=150 wait_for streaming_or_message || fail "the program's stream did not start running"
    ! message_box >/dev/null || fail "the program shows a message: the portal did not grant the kept permission"
}

start_streaming_app "$settings"$'\n[ScreenCast]\nRestoreToken='"$token"$'\n'

# The caption follows the real pointer, wherever it goes on the monitor. (Not into the top-left
# corner: KWin keeps that for its overview and pushes the pointer back out of it.)
while read -r -u 3 x y; do
    move_pointer "$x" "$y"
    wait_for caption_shows "$x" "$y" || fail "with the pointer at $x $y, the caption is '$(window_title)'"
done 3<<ROWS
613  441
640  0
1279 1023
0    600
60   690
ROWS
! message_box >/dev/null || fail "a message showed with the portal's permission kept"

# A native Wayland window covering the monitor comes up after the program and is activated by a
# click. The program stays above it: over the program's window the pointer is the program's, and
# the covering window sees it only once it leaves the program's window.
start_colour_window cover wayland --maximized '#00C000'
wait_for grep -qx 'shown 1280x1024' "$E2E_WORK/cover.log" || fail "the covering window did not fill the monitor"
timeout=30 wait_for pointer_reaches cover 400 300 400 300 || fail "the covering window did not see the pointer"
click
wait_for grep -qx active "$E2E_WORK/cover.log" || fail "the covering window did not become active"
has_state _NET_WM_STATE_ABOVE || fail "the window is not above the others: $(net_wm_state)"
read -r client_x client_y client_width client_height < <(client_geometry)
inside_x=$((client_x + client_width / 2)) inside_y=$((client_y + client_height - 2))
move_pointer "$inside_x" "$inside_y"
wait_for caption_shows "$inside_x" "$inside_y" || fail "over the program's window, the caption is '$(window_title)'"
move_pointer 200 900
wait_for pointer_on_is cover "200 900" || fail "the covering window did not see the pointer at 200 900: $(pointer_on cover)"
! grep -qx "pointer $inside_x $inside_y" "$E2E_WORK/cover.log" ||
    fail "the covering window is above the program: it saw the pointer at $inside_x $inside_y, over the program's window"

# Closing keeps the permission's token, which the portal keeps as granted.
close_app
expect_exit 0
first_token=$(stored_token)
[[ "$first_token" =~ $uuid ]] || fail "no restore token kept: $(settings_file)"
gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
    --object-path /org/freedesktop/impl/portal/PermissionStore \
    --method org.freedesktop.impl.portal.PermissionStore.Lookup screencast "$first_token" | grep -q "'KDE'" ||
    fail "the portal keeps no permission under the stored token $first_token"

# The next start takes the kept token: the portal grants it without its chooser (which a headless
# session cannot show: the program would be refused and say so), and the caption follows the
# pointer at once.
start_streaming_app
move_pointer 500 400
wait_for caption_shows 500 400 || fail "at the second start, the caption is '$(window_title)'"
! message_box >/dev/null || fail "the second start showed a message: the portal did not take the kept token"
close_app
expect_exit 0
[[ "$(stored_token)" =~ $uuid ]] || fail "the second start kept no restore token: $(settings_file)"

# A start under a still pointer. XWayland still knows where the pointer was when the last X11
# window under it closed, but KWin tells the program nothing until the pointer moves: until then
# the caption stays the program's name, with no position made up from an old one. Then it follows.
move_pointer 300 250
start_streaming_app
title_is Vistrel || fail "under a still pointer, the caption is '$(window_title)', not Vistrel"
move_pointer 310 260
wait_for caption_shows 310 260 || fail "once the still pointer moved, the caption is '$(window_title)'"
close_app
expect_exit 0
