#!/usr/bin/env bash
# Soak run: the real program at Fast under a private Xvfb with openbox, driven for MINUTES with
# random pointer moves, zoom, rate, border, menu and crosshair toggles and window sizes from 60 to
# 900 pixels. Prints the resident memory and the open descriptors over time and fails when, after
# the first minute, memory grows by 1 MB or more, the descriptors change or X reports an error.
#   VISTREL_EXE=build/vistrel tests/soak/soak.sh MINUTES
source "$(dirname "$0")/../e2e/lib.sh"

minutes=${1:?usage: soak.sh MINUTES}
sample_every=10  # seconds
warm_up=60       # seconds before the baseline is taken

start_desktop 1280x1024x24
paint_coordinate_pattern
start_app

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$APP_PID/status"; }

# Memory is measured in one state, as the bitmaps and the window's backing store grow and shrink
# with the window and the zoom: 300×300 pixels at zoom 1, after a tick has shown the pointer.
settle() {
    soak_key ctrl+F1
    timeout 5 xdotool windowsize "$APP_WINDOW" 300 300 || true
    client_is_300() { client_geometry | awk '{exit !($3 == 300 && $4 == 300)}'; }
    timeout=50 wait_for client_is_300 || fail "the window did not take the size 300×300: $(client_geometry)"
    local x=$((RANDOM % 100 + 10))
    xdotool mousemove "$x" 10
    timeout=50 wait_for title_is "X:$x Y:10" || fail "no tick showed the pointer at ($x,10): $(window_title)"
}
fd_count() { find "/proc/$APP_PID/fd" -mindepth 1 -maxdepth 1 | wc -l; }

# Keys go to the program's window, focused first; a window that cannot take the focus just now
# (it is being re-framed) gets the next key instead.
soak_key() { timeout 5 xdotool windowactivate --sync "$APP_WINDOW" key "$1" >/dev/null 2>&1 || true; }

random_action() {
    case $((RANDOM % 10)) in
    0 | 1 | 2 | 3) xdotool mousemove $((RANDOM % 1280)) $((RANDOM % 1024)) ;;
    4) soak_key "ctrl+F$((RANDOM % 4 + 1))" ;;
    5)
        # Mostly Fast: another rate only for a moment.
        soak_key "ctrl+shift+F$((RANDOM % 2 + 1))"
        soak_key ctrl+shift+F3
        ;;
    6) soak_key F11 ;;
    7) soak_key F12 ;;
    8) soak_key ctrl+h ;;
    9) timeout 5 xdotool windowsize "$APP_WINDOW" $((RANDOM % 841 + 60)) $((RANDOM % 841 + 60)) || true ;;
    esac
}

echo "soak: $minutes min, program pid $APP_PID"
echo "seconds rss_kb fds"
# Memory is judged by its floor: the lowest sample of the first half after the first minute
# against the lowest of the second half. The allocator keeps freed bitmaps for minutes, so single
# samples swing by several megabytes and come back; a leak raises the floor.
started=$SECONDS
next_sample=0
actions=0
samples=()
while :; do
    kill -0 "$APP_PID" 2>/dev/null || fail "the program ended during the soak: $(tail -n 20 "$E2E_WORK/app.log")"
    elapsed=$((SECONDS - started))
    if [ "$elapsed" -ge "$next_sample" ]; then
        settle
        rss=$(rss_kb) fds=$(fd_count)
        echo "$elapsed $rss $fds"
        samples+=("$elapsed $rss $fds")
        next_sample=$((next_sample + sample_every))
        [ "$elapsed" -ge $((minutes * 60)) ] && break
    fi
    random_action
    actions=$((actions + 1))
    # A pace a busy user might keep up, not a wait for anything.
    sleep 0.05
done
end=$elapsed

floor_between() {
    printf '%s\n' "${samples[@]}" | awk -v from="$1" -v to="$2" '
        $1 >= from && $1 < to && (min == "" || $2 < min) { min = $2 } END { print min }'
}
fds_after_warm_up() {
    printf '%s\n' "${samples[@]}" | awk -v from="$warm_up" '$1 >= from { print $3 }' | sort -u | paste -sd,
}
x_errors=$(grep -ciE 'xcb error|x error|bad(window|match|drawable|access|alloc|value|atom|pixmap|gc|shmseg)' "$E2E_WORK/app.log" || true)
status=0
if [ "$end" -lt $((2 * warm_up)) ]; then
    echo "soak: $actions actions; too short to judge memory after the first minute"
    exit 0
fi
middle=$(((warm_up + end) / 2))
first_floor=$(floor_between "$warm_up" "$middle")
last_floor=$(floor_between "$middle" $((end + 1)))
fds=$(fds_after_warm_up)
echo "soak: $actions actions in $end s; RSS floor $first_floor kB from ${warm_up} s to ${middle} s," \
    "$last_floor kB after ($((last_floor - first_floor)) kB); descriptors after the first minute: $fds;" \
    "$x_errors X error lines in the log"
if [ $((last_floor - first_floor)) -ge 1024 ]; then
    echo "FAIL: the RSS floor grew by $((last_floor - first_floor)) kB after the first minute" >&2
    status=1
fi
if [[ "$fds" == *,* ]]; then
    echo "FAIL: the number of open descriptors changed after the first minute: $fds" >&2
    status=1
fi
if [ "$x_errors" -ne 0 ]; then
    echo "FAIL: X errors in the program's log:" >&2
    grep -iE 'xcb error|x error|bad(window|match|drawable|access|alloc|value|atom|pixmap|gc|shmseg)' "$E2E_WORK/app.log" | head -n 20 >&2
    status=1
fi
exit "$status"
