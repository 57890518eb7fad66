#!/usr/bin/env bash
# The desktop's permission to read the screen, in a headless GNOME Wayland session: the restore
# token the portal hands at each start is in the settings file at once, so that a program killed
# before its close starts again without the portal's dialog; the file holding it is its owner's
# alone, whoever made it; and a portal that is slow,
# or ends and is started again by the bus, still grants the screen.
source "$(dirname "$0")/session.sh"

start_wayland_session
share_dialog_reachable ||
    skip "mutter $(mutter_major): the first start's share dialog is a Wayland window this test cannot answer"
start_remote_pointer

close_app() {
    xdotool windowactivate --sync "$APP_WINDOW" 2>/dev/null || true
    press_key 0xffe9+0xffc1
}
settings_path=$E2E_WORK/app/vistrel.ini
settings_file() { cat "$settings_path"; }
file_mode() { stat -c %a "$settings_path"; }
stored_token() { sed -n 's/^RestoreToken=//p' "$settings_path"; }
uuid='^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
has_token() { [[ "$(stored_token)" =~ $uuid ]]; }
# The caption follows the real pointer: the portal granted the screen. Moves the pointer and looks
# once, for wait_for.
reads_screen() {
    move_pointer "$1" "$2"
    title_is "X:$1 Y:$2"
}
# The program's window, once it is up; its caption is "Vistrel" or the pointer's place.
wait_for_window() {
    timeout=${1:-100} wait_for app_window_titled 'Vistrel|X:.*' ||
        fail "no window of the program appeared"
    APP_WINDOW=$(app_window_titled 'Vistrel|X:.*')
}
# The portal process, found by its bus name.
portal_pid() {
    local owner
    owner=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetNameOwner org.freedesktop.portal.Desktop | grep -o "':[0-9.]*'" | tr -d "'") &&
        gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.GetConnectionUnixProcessID "$owner" | sed -n 's/^(uint32 \([0-9]*\),)$/\1/p'
}

# 1. A first start: no settings file, so the portal asks. The token it hands is in the file as
# soon as the screen is shared, alone, in a file only its owner may read.
rm -f "$settings_path"
launch_app
accept_share_dialog "first start"
wait_for has_token || fail "after the user shared the screen, the settings file holds no token: $(settings_file 2>&1)"
wait_for_window
wait_for reads_screen 500 400 || fail "after sharing, the caption is '$(window_title)'"
first_token=$(stored_token)
[ "$(settings_file)" = "[ScreenCast]"$'\n'"RestoreToken=$first_token" ] ||
    fail "at the start, more than the token was written: $(settings_file)"
[ "$(file_mode)" = 600 ] || fail "the new settings file holding the token has mode $(file_mode), not 600"

# Killed, so no close writes anything: the next start presents the token kept at the start and
# the portal asks nothing.
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
launch_app
wait_for_window
wait_for reads_screen 320 240 || fail "after a kill, the next start's caption is '$(window_title)'"
! share_dialog >/dev/null || fail "after a kill, the next start showed the portal's dialog"
! message_box >/dev/null || fail "after a kill, the next start showed a message"
close_app
expect_exit 0
has_token || fail "the close kept no token: $(settings_file)"
grep -q '^\[Position\]$' "$settings_path" || fail "the close wrote no settings: $(settings_file)"
[ "$(file_mode)" = 600 ] || fail "after the close, the settings file has mode $(file_mode), not 600"

# 2. A file of the user's own with mode 0644, as a portable copy's may be, the token after a tab
# (read as if there were none): the start writes the token again, and only that changes, the tab
# going with the old value; the file loses its group's and others' permissions with the token and
# keeps that through the close.
token=$(new_restore_token)
grant_restore_token "$token"
before=$'; mine\n[Position]\nLeft=900\nTop=40\nHeight=320\nwidth=340\n\n[Elsewhere]\nKey=kept\n\n[ScreenCast]\nRestoreToken=\t'"$token"$'\n'
printf '%s' "$before" >"$settings_path"
chmod 0644 "$settings_path"
launch_app
# The portal may hand the same token again or a new one.
written_at_start() { has_token && [ "$(settings_file)"$'\n' = "${before%RestoreToken=*}RestoreToken=$(stored_token)"$'\n' ]; }
wait_for written_at_start || fail "the start did not write the token alone: $(settings_file | od -c | head)"
wait_for_window
wait_for reads_screen 200 100 || fail "with the token after a tab, the caption is '$(window_title)'"
[ "$(file_mode)" = 600 ] || fail "with the token written at the start, the file has mode $(file_mode), not 600"
close_app
expect_exit 0
[ "$(file_mode)" = 600 ] || fail "after the close, the file has mode $(file_mode), not 600"
grep -qx 'Key=kept' "$settings_path" || fail "the close lost a key of the user's own: $(settings_file)"

# The program's first question to the portal, seen on the bus: from then on the portal keeps the
# program waiting.
watch_portal_calls() {
    dbus-monitor --session "type='method_call',path='/org/freedesktop/portal/desktop',interface='org.freedesktop.DBus.Properties',member='GetAll'" \
        >>"$E2E_WORK/portal_calls.log" 2>&1 &
    E2E_PIDS+=($!)
    wait_for grep -q 'NameAcquired' "$E2E_WORK/portal_calls.log" || fail "dbus-monitor did not start"
}
asked_portal() { grep -q 'string "org.freedesktop.portal.ScreenCast"' "$E2E_WORK/portal_calls.log"; }
watch_portal_calls

# 3. A slow portal: stopped for longer than a step used to be given, then going on. The program
# waits, says nothing, and reads the screen once the portal answers.
settings=$'[Position]\nLeft=900\nTop=40\nHeight=320\nwidth=340\n\n[ScreenCast]\nRestoreToken='
token=$(new_restore_token)
grant_restore_token "$token"
portal=$(portal_pid) || fail "no portal on the bus"
kill -STOP "$portal"
: >"$E2E_WORK/portal_calls.log"
launch_app "$settings$token"$'\n'
wait_for asked_portal || fail "the program did not ask the portal"
# The portal's slowness itself, not a wait for the program.
sleep 8
kill -CONT "$portal"
wait_for_window
timeout=300 wait_for reads_screen 640 512 || fail "after a slow portal, the caption is '$(window_title)'"
! message_box >/dev/null || fail "a slow portal gave a message"
close_app
expect_exit 0

# 4. A portal that ends in the middle of a step: the bus starts it again, and the program asks
# the new one from the first step.
token=$(new_restore_token)
grant_restore_token "$token"
portal=$(portal_pid) || fail "no portal on the bus"
kill -STOP "$portal"
: >"$E2E_WORK/portal_calls.log"
launch_app "$settings$token"$'\n'
wait_for asked_portal || fail "the program did not ask the portal"
kill -KILL "$portal"
wait_for_window
timeout=300 wait_for reads_screen 700 300 || fail "after the portal ended, the caption is '$(window_title)'"
! message_box >/dev/null || fail "a portal started again gave a message"
[ "$(portal_pid)" != "$portal" ] || fail "the portal was not started again"
close_app
expect_exit 0

# A portal of the test's own on a bus of its own (fake_portal.cpp), which hands back any token it
# is told to; its PipeWire remote leads nowhere, so the program gets the token but no picture.
start_empty_bus
start_fake_portal() {
    DBUS_SESSION_BUS_ADDRESS=$EMPTY_BUS "$VISTREL_TEST_TOOLS/fake_portal" "$@" >"$E2E_WORK/fake_portal.log" 2>&1 &
    E2E_PIDS+=($!)
    FAKE_PORTAL_PID=$!
    wait_for grep -qx owned "$E2E_WORK/fake_portal.log" || fail "the fake portal did not start: $(cat "$E2E_WORK/fake_portal.log")"
}
fake_portal_asked() { grep -qx "$1" "$E2E_WORK/fake_portal.log"; }
end_fake_portal() {
    kill "$FAKE_PORTAL_PID"
    wait "$FAKE_PORTAL_PID" 2>/dev/null || true
}

# 5. A portal busy at login: CreateSession takes longer than a step used to be given, while the
# portal answers pings. The program goes on to the last step and keeps the token at once.
fake_token=$(new_restore_token)
start_fake_portal 7000 "$fake_token"
printf '%s' $'[Position]\nLeft=900\nTop=40\nHeight=320\nwidth=340\n' >"$settings_path"
DBUS_SESSION_BUS_ADDRESS=$EMPTY_BUS launch_app
timeout=300 wait_for fake_portal_asked OpenPipeWireRemote ||
    fail "the program gave up on a busy portal: it asked $(tr '\n' ' ' <"$E2E_WORK/fake_portal.log")"
wait_for has_token || fail "the busy portal's token was not kept: $(settings_file)"
[ "$(stored_token)" = "$fake_token" ] || fail "the busy portal's token is not the one kept: $(settings_file)"
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=
end_fake_portal

# 6. A token holding line breaks, as a portal could hand: written neither at the start nor at the
# close, and it adds no key; the spent token the file had is gone, never to be presented again.
before=$'[Position]\nLeft=900\nTop=40\nHeight=320\nwidth=340\n\n[ScreenCast]\nRestoreToken=kept\n'
printf '%s' "$before" >"$settings_path"
for bad_token in $'abc\n[Position]\nLeft=777' $'abc\r\n[Position]\r\nLeft=777' $'abc\r[Position]\rLeft=777'; do
    start_fake_portal 0 "$bad_token"
    DBUS_SESSION_BUS_ADDRESS=$EMPTY_BUS launch_app
    wait_for fake_portal_asked OpenPipeWireRemote || fail "the program did not ask the fake portal to the end"
    kill -TERM "$APP_PID"
    expect_exit 0
    end_fake_portal
    [ "$(grep -c '^\[' "$settings_path")" = 3 ] || fail "a token with line breaks added a section: $(settings_file | od -c)"
    ! grep -q '777' "$settings_path" || fail "a token with line breaks added a key: $(settings_file | od -c)"
    [ "$(grep -c '^Left=' "$settings_path")" = 1 ] || fail "a token with line breaks added a key: $(settings_file | od -c)"
    grep -qx 'RestoreToken=' "$settings_path" || fail "the spent token is still there: $(settings_file | od -c)"
    ! grep -q $'\r' "$settings_path" || fail "a carriage return reached the file: $(settings_file | od -c)"
    printf '%s' "$before" >"$settings_path"
done
