#!/usr/bin/env bash
# A headless GNOME Wayland session of a test's own, on top of the end-to-end steps (lib.sh):
# PipeWire and WirePlumber, mutter with its virtual monitors (one of 1280×1024 unless the test asks
# for others) and its XWayland, and the desktop portal. Source it first thing in a test script: the
# script then runs again inside a session bus of its own (dbus-run-session), so every service that
# bus starts belongs to the test. Every process gets the test's own runtime, home and configuration
# folders, and all of them end with the test. Needs VISTREL_TEST_TOOLS: the folder of
# remote_pointer, colour_window, portal_probe and pattern_surface.
if [ -z "${VISTREL_WAYLAND_BUS:-}" ]; then
    exec dbus-run-session -- env VISTREL_WAYLAND_BUS=1 bash "$0" "$@"
fi
unset VISTREL_WAYLAND_BUS
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

WAYLAND_RUNTIME=$E2E_WORK/runtime
mkdir -m 0700 "$WAYLAND_RUNTIME"
export XDG_RUNTIME_DIR=$WAYLAND_RUNTIME XDG_DATA_HOME=$HOME/.local/share XDG_STATE_HOME=$HOME/.local/state
# GTK's and Qt's accessibility would start a bus of their own for nobody to use.
export NO_AT_BRIDGE=1 GTK_A11Y=none QT_ACCESSIBILITY=0
export WAYLAND_DISPLAY=vistrel-test
mkdir -p "$XDG_DATA_HOME" "$XDG_STATE_HOME"
unset DISPLAY XAUTHORITY

# Every process of the session, also those the bus started, has the test's runtime folder in its
# environment: that finds them all, and only them.
session_processes() {
    grep -lzx "XDG_RUNTIME_DIR=$WAYLAND_RUNTIME" /proc/[0-9]*/environ 2>/dev/null |
        awk -F/ -v self=$$ '$3 != self {print $3}'
}

# The given processes that still run (zombies have ended), one a line; fails when none does.
running() {
    local pid found=1
    for pid in "$@"; do
        if grep -q '^State:[[:space:]]*[^Z]' "/proc/$pid/status" 2>/dev/null; then
            echo "$pid"
            found=0
        fi
    done
    return $found
}

# Ends the given processes, at last by force; returns once they are gone.
end_processes() {
    local tries=50
    kill "$@" 2>/dev/null || true
    while running "$@" >/dev/null && [ $((tries -= 1)) -gt 0 ]; do
        sleep 0.1
    done
    kill -KILL $(running "$@") 2>/dev/null || true
}

# The session's clients first, then mutter with its XWayland, then PipeWire: mutter, ended while a
# portal dialog or a screen cast is still up, may hang until it is killed.
wayland_cleanup() {
    local pid clients=()
    for pid in $(session_processes); do
        case " ${MUTTER_PID:-} ${PIPEWIRE_PID:-} ${WIREPLUMBER_PID:-} " in
        *" $pid "*) ;;
        *) grep -q "^PPid:[[:space:]]*${MUTTER_PID:-none}\$" "/proc/$pid/status" 2>/dev/null || clients+=("$pid") ;;
        esac
    done
    [ ${#clients[@]} -eq 0 ] || end_processes "${clients[@]}"
    [ -z "${MUTTER_PID:-}" ] || end_processes "$MUTTER_PID"
    # Whatever is left, also what started meanwhile.
    end_processes $(session_processes)
    # The document portal mounts a file system in the runtime folder; it goes with its process,
    # unless that had to be killed.
    if mountpoint -q "$WAYLAND_RUNTIME/doc" 2>/dev/null; then
        fusermount3 -u -z "$WAYLAND_RUNTIME/doc" 2>/dev/null || umount -l "$WAYLAND_RUNTIME/doc" 2>/dev/null || true
    fi
    e2e_cleanup
}
trap wayland_cleanup EXIT

# mutter's major version: 43 on Debian 12, 48 on Debian 13.
mutter_major() { mutter --version | sed -n 's/^mutter \([0-9]*\).*/\1/p'; }

bus_name_owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q 'boolean true'
}

# Starts the whole session and exports WAYLAND_DISPLAY, DISPLAY and XAUTHORITY for what follows.
# The arguments, if any, are the sizes of mutter's virtual monitors (default one of 1280x1024);
# MUTTER_FEATURES, if set, are mutter's experimental features (a GSettings string list). mutter then
# reads its settings from a key file in the test's configuration folder: dconf's service, started by
# the bus, would write to the user's own.
start_wayland_session() {
    local size monitors=() settings=()
    for size in "${@:-1280x1024}"; do
        monitors+=(--virtual-monitor "$size")
    done
    if [ -n "${MUTTER_FEATURES:-}" ]; then
        mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
        printf '[org/gnome/mutter]\nexperimental-features=%s\n' "$MUTTER_FEATURES" \
            >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
        settings=(GSETTINGS_BACKEND=keyfile)
    fi
    pipewire >"$E2E_WORK/pipewire.log" 2>&1 &
    PIPEWIRE_PID=$!
    wait_for test -S "$XDG_RUNTIME_DIR/pipewire-0" || fail "PipeWire did not start: $(cat "$E2E_WORK/pipewire.log")"
    wireplumber >"$E2E_WORK/wireplumber.log" 2>&1 &
    WIREPLUMBER_PID=$!
    wait_for sh -c 'pw-cli ls Client | grep -q "application.name = \"WirePlumber\""' ||
        fail "WirePlumber did not start: $(cat "$E2E_WORK/wireplumber.log")"

    # XWayland's sockets live there; a container may lack the folder that a desktop system has.
    mkdir -p -m 1777 /tmp/.X11-unix
    env "${settings[@]}" mutter --headless --wayland --wayland-display "$WAYLAND_DISPLAY" "${monitors[@]}" \
        >"$E2E_WORK/mutter.log" 2>&1 &
    MUTTER_PID=$!
    wait_for bus_name_owned org.gnome.Mutter.ScreenCast || fail "mutter did not start: $(cat "$E2E_WORK/mutter.log")"
    wait_for test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fail "mutter made no Wayland socket"
    wait_for grep -q 'Using public X11 display' "$E2E_WORK/mutter.log" || fail "mutter started no XWayland"
    DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$E2E_WORK/mutter.log")
    XAUTHORITY=$(echo "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.*)
    export DISPLAY XAUTHORITY
    wait_for xprop -root _NET_SUPPORTING_WM_CHECK || fail "XWayland on $DISPLAY does not answer"

    # The portal's backends are started by the bus, with the bus's environment: give them the
    # session's displays and the test's folders, as a GNOME Wayland session tells its programs.
    # mutter 43's backend may open its dialogs on XWayland, where a test can see and answer them;
    # later ones serve a Wayland session only, from a Wayland client.
    local dialogs=(GDK_BACKEND=x11)
    [ "$(mutter_major)" -le 43 ] || dialogs=()
    dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XAUTHORITY XDG_CURRENT_DESKTOP=GNOME \
        XDG_SESSION_TYPE=wayland XDG_RUNTIME_DIR HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME \
        NO_AT_BRIDGE GTK_A11Y QT_ACCESSIBILITY "${dialogs[@]}" || fail "the bus did not take the session's environment"
    # As a GNOME Wayland session tells its programs.
    export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
    /usr/libexec/xdg-desktop-portal >"$E2E_WORK/portal.log" 2>&1 &
    E2E_PIDS+=($!)
    timeout=150 wait_for bus_name_owned org.freedesktop.portal.Desktop ||
        fail "the desktop portal did not start: $(cat "$E2E_WORK/portal.log")"
}

new_restore_token() { cat /proc/sys/kernel/random/uuid; }

# Grants the screen cast of the monitor to programs outside a sandbox under TOKEN, as the portal
# keeps it after a user said yes in its dialog: a Start with that restore token shows no dialog.
# Further arguments name the monitors granted by their serials (default 0x00, the first virtual
# monitor).
grant_restore_token() {
    local now_us serial streams= id=0
    for serial in "${@:2}"; do
        streams+="(uint32 $id, uint32 1, <'MetaVendor:MetaVirtualMonitor:$serial'>), "
        id=$((id + 1))
    done
    streams=${streams%, }
    now_us=$(($(date +%s%N) / 1000))
    gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
        --object-path /org/freedesktop/impl/portal/PermissionStore \
        --method org.freedesktop.impl.portal.PermissionStore.Set screencast true "$1" "{'': ['yes']}" \
        "<('GNOME', uint32 1, <(int64 $now_us, int64 $now_us, [${streams:-(uint32 0, uint32 1, <'MetaVendor:MetaVirtualMonitor:0x00'>)}])>)>" \
        >/dev/null || fail "the permission store did not take the restore token"
}

# The real pointer, moved through mutter: start_remote_pointer once, then move_pointer X Y, click,
# press_key KEYSYM; each returns once mutter has taken it.
start_remote_pointer() {
    coproc REMOTE_POINTER { "$VISTREL_TEST_TOOLS/remote_pointer" 2>"$E2E_WORK/remote_pointer.log"; }
    E2E_PIDS+=("$REMOTE_POINTER_PID")
    # Copies of the coprocess's pipes, which bash would close in subshells.
    exec {REMOTE_POINTER_IN}>&"${REMOTE_POINTER[1]}" {REMOTE_POINTER_OUT}<&"${REMOTE_POINTER[0]}"
    remote_pointer_says ready
}
remote_pointer_says() {
    local reply
    read -r -t 10 reply <&"$REMOTE_POINTER_OUT" && [ "$reply" = "$1" ] ||
        fail "remote_pointer: '${reply:-}', not $1: $(cat "$E2E_WORK/remote_pointer.log")"
}
remote_pointer() {
    echo "$*" >&"$REMOTE_POINTER_IN"
    remote_pointer_says ok
}
move_pointer() { remote_pointer "$1 $2"; }
click() { remote_pointer click; }
press_key() { remote_pointer key "$1"; }

# Starts a colour window (see colour_window.cpp) on PLATFORM (wayland or xcb) as NAME and waits
# until it is drawn; its reports go to $E2E_WORK/NAME.log.
start_colour_window() {
    local name=$1 platform=$2
    shift 2
    QT_QPA_PLATFORM=$platform QT_WAYLAND_DISABLE_WINDOWDECORATION=1 "$VISTREL_TEST_TOOLS/colour_window" \
        --title "$name" "$@" >"$E2E_WORK/$name.log" 2>&1 &
    E2E_PIDS+=($!)
    wait_for grep -q "^shown" "$E2E_WORK/$name.log" || fail "$name did not show: $(cat "$E2E_WORK/$name.log")"
}

# Where the pointer last was on a colour window, in its pixels: "X Y".
pointer_on() { sed -n 's/^pointer //p' "$E2E_WORK/$1.log" | tail -n 1; }
pointer_on_is() { [ "$(pointer_on "$1")" = "$2" ]; }
# Moves the pointer to X Y (from beside it: a window just mapped under the pointer may miss the
# first move) and succeeds when colour window NAME saw it at WX WY of its own.
pointer_reaches() {
    local name=$1 x=$2 y=$3
    move_pointer $((x > 0 ? x - 1 : x + 1)) "$y"
    move_pointer "$x" "$y"
    pointer_on_is "$name" "$4 $5"
}

# The colour of the coordinate pattern (colour_window's "pattern") at X Y.
hex_at() {
    local r=$(($1 % 256)) g=$(($2 % 256))
    printf '#%02X%02X%02X' "$r" "$g" $(((3 * r + 5 * g) % 256))
}

# The program's windows (APP_PID) of a _NET_WM_WINDOW_TYPE, one a line: the message box is a dialog.
windows_of_type() {
    local window
    for window in $(xdotool search --all --onlyvisible --pid "$APP_PID" --name '.*'); do
        xprop -id "$window" _NET_WM_WINDOW_TYPE | grep -q "_NET_WM_WINDOW_TYPE_$1" && echo "$window"
    done
    return 0
}
message_box() { windows_of_type DIALOG | grep .; }
no_message_box() { ! message_box; }

# Whether a test can see and answer the portal's screen-share dialog: mutter 43's backend opens it
# on XWayland, where xdotool reaches it; later ones only as a Wayland window, which no X tool sees.
share_dialog_reachable() { [ "$(mutter_major)" -le 43 ]; }

# The portal's screen-share dialog, while it shows: its window id.
share_dialog() { xdotool search --onlyvisible --name '^Screen Share$'; }

# Says yes in the portal's dialog as a user does: picks the monitor, then Share.
accept_share_dialog() {
    local dialog
    wait_for share_dialog || fail "$1: the portal showed no dialog"
    dialog=$(share_dialog)
    xdotool windowactivate --sync "$dialog" key Tab key space
    # Share is at the right end of the dialog's header bar.
    xdotool mousemove --window "$dialog" "$(($(xwininfo -id "$dialog" | awk '/Width:/ {print $2}') - 107))" 62 click 1
}
# Says no in the portal's dialog (Cancel, the portal's answer 1).
cancel_share_dialog() {
    wait_for share_dialog || fail "$1: the portal showed no dialog"
    xdotool windowactivate --sync "$(share_dialog | head -n 1)" key Escape
}

# Starts a session bus with no services at all, where no portal answers; sets EMPTY_BUS to its
# address.
start_empty_bus() {
    local config=$E2E_WORK/empty-bus.conf fd
    cat >"$config" <<EOF
<busconfig>
  <type>session</type>
  <listen>unix:dir=$WAYLAND_RUNTIME</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    exec {fd}< <(exec dbus-daemon --config-file="$config" --nofork --print-address)
    read -r -t 10 EMPTY_BUS <&"$fd" || fail "the empty bus did not start"
    exec {fd}<&-
}

# PipeWire and WirePlumber, ended and started again as a user's session restarts them; mutter
# and the portal stay.
stop_pipewire() { end_processes "$WIREPLUMBER_PID" "$PIPEWIRE_PID"; }
stop_wireplumber() { end_processes "$WIREPLUMBER_PID"; }
start_pipewire() {
    pipewire >>"$E2E_WORK/pipewire.log" 2>&1 &
    PIPEWIRE_PID=$!
    wait_for test -S "$XDG_RUNTIME_DIR/pipewire-0" || fail "PipeWire did not start again: $(cat "$E2E_WORK/pipewire.log")"
}
start_wireplumber() {
    wireplumber >>"$E2E_WORK/wireplumber.log" 2>&1 &
    WIREPLUMBER_PID=$!
    wait_for sh -c 'pw-cli ls Client | grep -q "application.name = \"WirePlumber\""' ||
        fail "WirePlumber did not start again: $(cat "$E2E_WORK/wireplumber.log")"
}

# mutter ends its remote-desktop sessions when the monitors change: the remote pointer then
# starts anew.
restart_remote_pointer() {
    exec {REMOTE_POINTER_IN}>&- {REMOTE_POINTER_OUT}<&-
    end_processes "$REMOTE_POINTER_PID"
    start_remote_pointer
}

# The monitors as mutter's display configuration has them: applies the virtual monitor at
# TRANSFORM (0 upright, 1 turned by 90°), as the display settings do.
apply_monitor_transform() {
    local serial
    serial=$(gdbus call --session --dest org.gnome.Mutter.DisplayConfig --object-path /org/gnome/Mutter/DisplayConfig \
        --method org.gnome.Mutter.DisplayConfig.GetCurrentState | sed -n 's/^(uint32 \([0-9]*\),.*/\1/p')
    gdbus call --session --dest org.gnome.Mutter.DisplayConfig --object-path /org/gnome/Mutter/DisplayConfig \
        --method org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig "$serial" 1 \
        "[(0, 0, 1.0, uint32 $1, true, [('Meta-0', '1280x1024@60.000', @a{sv} {})])]" '@a{sv} {}' >/dev/null
}

# The portal's session object of the program (PID) on the bus (the newest, when it has started
# more than one), and its closing as GNOME's "stop"
# in the top bar does: the portal's backend ends its screen cast with mutter.
portal_session_of() {
    local name pid path session
    for name in $(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.ListNames | grep -o "':[0-9.]*'" | tr -d "'"); do
        pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null |
            sed -n 's/^(uint32 \([0-9]*\),)$/\1/p')
        if [ "$pid" = "$1" ]; then
            name=${name#:}
            path=/org/freedesktop/portal/desktop/session/${name//./_}
            session=$(gdbus introspect --session --dest org.freedesktop.impl.portal.desktop.gnome \
                --object-path "$path" | sed -n 's/^ *node \(vistrel_session[_0-9]*\) .*/\1/p' | tail -n 1)
            # Qt may hold a connection of its own to the bus (a platform theme's): not the portal's.
            [ -n "$session" ] || continue
            echo "$path/$session"
            return 0
        fi
    done
    return 1
}
close_portal_session() {
    gdbus call --session --dest org.freedesktop.impl.portal.desktop.gnome --object-path "$1" \
        --method org.freedesktop.impl.portal.Session.Close >/dev/null
}

# launch_app, then waits for the program's window and sets APP_WINDOW: until the desktop has told
# where the pointer is (mutter tells it once the pointer has moved), the caption is the program's
# name.
start_wayland_app() {
    launch_app "$@"
    wait_for app_window_titled 'Vistrel|X:.*' || fail "the program showed no window"
    APP_WINDOW=$(app_window_titled 'Vistrel|X:.*')
}
