#!/usr/bin/env bash
# The save dialog, driven as a user would: whatever folder it shows, the view goes on following
# the pointer, and it keeps no folders in the settings file that the user's Qt programs share.
source "$(dirname "$0")/lib.sh"

export HOME=$E2E_WORK/home XDG_CONFIG_HOME=$E2E_WORK/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME"

# A folder of files that stall whoever opens them: FIFOs (opening one waits for a writer) and a
# regular file without an extension that another program holds a lease on; and a folder, which
# the dialog lists.
blocking=$E2E_WORK/blocking
mkdir -p "$blocking/folder"
mkfifo "$blocking/pipe" "$blocking/pipe.bmp"
echo notes >"$blocking/notes"
"$LEASE_HOLDER" "$blocking/notes" >"$E2E_WORK/lease.log" 2>&1 &
E2E_PIDS+=($!)
wait_for grep -qx held "$E2E_WORK/lease.log" || fail "no lease on $blocking/notes: $(cat "$E2E_WORK/lease.log")"

# Qt's shared settings name that folder as the one a file dialog visited last.
printf '[FileDialog]\nlastVisited=file://%s\n' "$blocking" >"$XDG_CONFIG_HOME/QtProject.conf"
cp "$XDG_CONFIG_HOME/QtProject.conf" "$E2E_WORK/planted.conf"

# Waits for the caption to follow the pointer over a few positions.
follows_pointer() {
    local x
    for x in 301 302 303; do
        xdotool mousemove "$x" 700
        wait_for title_is "X:$x Y:700" || fail "$1: the pointer is at ($x,700), the title is '$(window_title)'"
    done
}

start_desktop
APP_WORKING_DIR=$E2E_WORK/cwd
mkdir "$APP_WORKING_DIR"
start_app
follows_pointer "started"

save_dialog() { windows_titled '.*Save.*'; }
no_save_dialog() { ! save_dialog; }
# Opens the dialog and waits until it has the keyboard: keys typed before would go to the main
# window, which the modal dialog blocks. Sets dialog.
open_save_dialog() {
    press ctrl+s
    wait_for save_dialog || fail "Ctrl+S opened no window titled with 'Save'"
    dialog=$(save_dialog | head -n 1)
    wait_for has_keyboard "$dialog" || fail "the save dialog did not get the keyboard focus"
}
# The name field's completion list: a pop-up of its own straight on the root window (the view's
# own windows lie inside the main window).
completion_shown() {
    local window
    for window in $(xdotool search --all --onlyvisible --pid "$APP_PID" --class vistrel); do
        [ "$window" = "$APP_WINDOW" ] || [ "$window" = "${dialog:-}" ] && continue
        xwininfo -children -id "$window" | grep -q 'Parent window id: .*(the root window)' && return 0
    done
    return 1
}
no_completion() { ! completion_shown; }

# The first dialog starts in the working folder, not in the one Qt's settings name.
open_save_dialog
xdotool type first
xdotool key Return
wait_for no_save_dialog || fail "the save dialog stayed open after Enter"
wait_for test -s "$APP_WORKING_DIR/first.bmp" ||
    fail "a bare name was not saved in the working folder: $(ls "$APP_WORKING_DIR" "$blocking" | paste -sd' ')"

# A folder's path pasted in one go into the name field lists that folder in the completion list,
# which shows only once the dialog has taken in the listing; Enter then shows the folder.
browse() {
    xdotool key ctrl+a BackSpace
    wait_for no_completion || fail "the completion list stayed open on an empty name"
    printf '%s/' "$1" | xclip -selection clipboard
    xdotool key ctrl+v
    wait_for completion_shown || fail "pasting $1/ listed nothing; the title is '$(window_title)'"
    xdotool key Return
    follows_pointer "the save dialog showing $1"
}

open_save_dialog
browse "$blocking"
browse /proc
xdotool key ctrl+a
xdotool type "$E2E_WORK/second"
xdotool key Return
wait_for no_save_dialog || fail "the save dialog stayed open after Enter"
wait_for test -s "$E2E_WORK/second.bmp" || fail "no $E2E_WORK/second.bmp after saving"

# Qt's file dialog writes its folders when it is destroyed, which is when the program ends.
press alt+F4
expect_exit 0
cmp -s "$E2E_WORK/planted.conf" "$XDG_CONFIG_HOME/QtProject.conf" ||
    fail "Qt's shared settings changed: $(cat "$XDG_CONFIG_HOME/QtProject.conf")"
others=$(find "$HOME" "$XDG_CONFIG_HOME" -name 'QtProject*' ! -path "$XDG_CONFIG_HOME/QtProject.conf")
[ -z "$others" ] || fail "Qt's shared settings written elsewhere: $others"
