#!/usr/bin/env bash
# A headless KDE Plasma Wayland session of a test's own: KWin on a 1280×1024 virtual monitor with
# its XWayland, PipeWire and WirePlumber, and the desktop portal with its KDE backend. Built on the
# GNOME session's machinery (../wayland/session.sh): the private session bus, the test's own
# runtime, home and configuration folders, the colour windows and the cleanup, which ends KWin
# after its clients as it ends mutter. Source it first thing in a test script. Needs
# VISTREL_TEST_TOOLS (the folder of colour_window and portal_probe) and VISTREL_KDE_TOOLS (the
# folder of fake_pointer).
source "$(dirname "${BASH_SOURCE[0]}")/../wayland/session.sh"

# The X display whose socket KWin listens on (":N"); fails while it has none.
kwin_x11_display() {
    local inode
    for inode in $(find "/proc/$MUTTER_PID/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n'); do
        awk -v inode="$inode" '$7 == inode && $8 ~ /^\/tmp\/\.X11-unix\/X[0-9]+$/ { sub(/.*\/X/, ":", $8); print $8 }' /proc/net/unix
    done | grep -m 1 .
}

# Starts the whole session and exports WAYLAND_DISPLAY and DISPLAY for what follows.
start_kde_session() {
    # A headless KWin 6 (6.3 on its virtual backend) offers its screen-cast protocol to nobody: the
    # portal's KDE backend answers every Start with a failure, and there is nothing to check.
    local kwin_major
    kwin_major=$(dpkg-query -W -f '${Version}' kwin-wayland 2>/dev/null | sed -n 's/^\([0-9]*:\)\{0,1\}\([0-9]*\).*/\2/p')
    [ "${kwin_major:-5}" -le 5 ] ||
        skip "KWin $kwin_major headless offers no screen cast (zkde_screencast_unstable_v1) to the portal"

    local kwin=$E2E_WORK/kwin/kwin_wayland
    [ -x "$VISTREL_KDE_TOOLS/fake_pointer" ] || fail "no fake_pointer in VISTREL_KDE_TOOLS ('${VISTREL_KDE_TOOLS:-}')"
    pipewire >"$E2E_WORK/pipewire.log" 2>&1 &
    PIPEWIRE_PID=$!
    wait_for test -S "$XDG_RUNTIME_DIR/pipewire-0" || fail "PipeWire did not start: $(cat "$E2E_WORK/pipewire.log")"
    wireplumber >"$E2E_WORK/wireplumber.log" 2>&1 &
    WIREPLUMBER_PID=$!
    wait_for sh -c 'pw-cli ls Client | grep -q "application.name = \"WirePlumber\""' ||
        fail "WirePlumber did not start: $(cat "$E2E_WORK/wireplumber.log")"

    # The portal and its backends are started by the bus, with the bus's environment: give them the
    # session's display and the test's folders, as a Plasma session tells its programs, before KWin
    # starts (KWin 6 asks the portal for settings at once) and the X display once it is known.
    dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland \
        XDG_RUNTIME_DIR HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME \
        NO_AT_BRIDGE GTK_A11Y QT_ACCESSIBILITY QT_QPA_PLATFORM=wayland ||
        fail "the bus did not take the session's environment"

    # The installed kwin_wayland carries a file capability (CAP_SYS_RESOURCE) that a container
    # without it cannot execute; a copy has none and needs none here. KWin's own Qt platform plugin
    # loads only into a program of that name, so the copy keeps it.
    mkdir -p "$(dirname "$kwin")"
    cp "$(command -v kwin_wayland)" "$kwin" || fail "kwin_wayland is not installed"
    mkdir -p -m 1777 /tmp/.X11-unix
    # KWin offers its privileged protocols (fake input, the screen cast's) only to programs it trusts:
    # by a desktop entry that names them, found through a cache that KWin 6 keeps apart from a
    # test's folders. The test's session trusts its own programs, as KWin's own tests do.
    KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 "$kwin" --virtual --xwayland --socket "$WAYLAND_DISPLAY" --width 1280 --height 1024 --no-lockscreen \
        >"$E2E_WORK/kwin.log" 2>&1 &
    # The GNOME session's cleanup ends its compositor, by this name, after the clients.
    MUTTER_PID=$!
    wait_for test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fail "KWin made no Wayland socket: $(cat "$E2E_WORK/kwin.log")"
    # KWin listens on the X display's sockets itself and starts XWayland for them: KWin 5 at once,
    # KWin 6 when the first X client connects. The display is the one whose socket KWin holds.
    timeout=300 wait_for kwin_x11_display || fail "KWin offers no X display: $(cat "$E2E_WORK/kwin.log")"
    DISPLAY=$(kwin_x11_display)
    export DISPLAY
    unset XAUTHORITY
    timeout=300 wait_for xprop -root _NET_SUPPORTING_WM_CHECK || fail "XWayland on $DISPLAY does not answer: $(cat "$E2E_WORK/kwin.log")"

    dbus-update-activation-environment DISPLAY || fail "the bus did not take the X display"
    export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland
    /usr/libexec/xdg-desktop-portal >"$E2E_WORK/portal.log" 2>&1 &
    E2E_PIDS+=($!)
    timeout=150 wait_for bus_name_owned org.freedesktop.portal.Desktop ||
        fail "the desktop portal did not start: $(cat "$E2E_WORK/portal.log")"
}

# A string as Qt's data stream writes it: its length in bytes, then UTF-16, big-endian; in hex.
qt_string() {
    local text=$1 i
    printf '%08x' $((${#text} * 2))
    for ((i = 0; i < ${#text}; i++)); do
        printf '00%02x' "'${text:i:1}"
    done
}

# Grants the screen cast of the monitor to programs outside a sandbox under TOKEN, as the portal
# keeps it after a user said yes in its dialog: a Start with that restore token shows no dialog.
# The KDE backend keeps the chosen outputs, by their position, and windows in a map that Qt's data
# stream serialised: {"outputs": ["0x0"], "windows": []}.
grant_kde_restore_token() {
    local payload bytes
    # A map of two entries; a variant is its type (QVariantList 9, QString 10, QStringList 11) and
    # a null flag before the value.
    payload=00000002$(qt_string outputs)0000000900000000010000000a00$(qt_string 0x0)$(qt_string windows)0000000b0000000000
    bytes=$(sed 's/../0x&, /g; s/, $//' <<<"$payload")
    gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
        --object-path /org/freedesktop/impl/portal/PermissionStore \
        --method org.freedesktop.impl.portal.PermissionStore.Set screencast true "$1" "{'': ['yes']}" \
        "<('KDE', uint32 1, <@ay [$bytes]>)>" >/dev/null || fail "the permission store did not take the restore token"
}

# The real pointer and keyboard, through KWin's fake input: start_fake_pointer once, then
# move_pointer X Y, click, press_key CODE[+CODE…] (Linux input codes) as in the GNOME session.
start_fake_pointer() {
    coproc REMOTE_POINTER { "$VISTREL_KDE_TOOLS/fake_pointer" 2>"$E2E_WORK/remote_pointer.log"; }
    E2E_PIDS+=("$REMOTE_POINTER_PID")
    exec {REMOTE_POINTER_IN}>&"${REMOTE_POINTER[1]}" {REMOTE_POINTER_OUT}<&"${REMOTE_POINTER[0]}"
    remote_pointer_says ready
}
