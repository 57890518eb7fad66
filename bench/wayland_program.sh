#!/usr/bin/env bash
# The whole program in a headless GNOME Wayland session (tests/wayland/session.sh), measured from
# outside: its CPU with the pointer at rest and moving, apart from the compositor's (mutter draws
# every frame in software here, and that is not the program's cost), and the time from a move of
# the real pointer to the caption that shows it.
#   bench/wayland_program.sh VISTREL_EXE TOOLS_DIR
# TOOLS_DIR holds the Wayland tests' helpers (build/tests/wayland). SECONDS_PER_WINDOW (10) is
# each CPU window, SAMPLES (40) the number of pointer moves timed. CPU is the time on a CPU of all
# of a process's threads (from /proc/PID/task/*/schedstat), as % of one core.
export VISTREL_EXE=${1:?usage: $0 VISTREL_EXE TOOLS_DIR} VISTREL_TEST_TOOLS=${2:?usage: $0 VISTREL_EXE TOOLS_DIR}
VISTREL_EXE=$(realpath "$VISTREL_EXE") VISTREL_TEST_TOOLS=$(realpath "$VISTREL_TEST_TOOLS")
source "$(dirname "$0")/../tests/wayland/session.sh"
WINDOW=${SECONDS_PER_WINDOW:-10}
SAMPLES=${SAMPLES:-40}

start_wayland_session
start_remote_pointer
token=$(new_restore_token)
grant_restore_token "$token"
start_colour_window pattern wayland --maximized pattern
wait_for grep -qx 'shown 1280x1024' "$E2E_WORK/pattern.log" || fail "the pattern window did not fill the monitor"
mutter_pids() { echo "$MUTTER_PID" $(pgrep -P "$MUTTER_PID" Xwayland); }
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{sum += $1} END {printf "%.0f", sum}'; }
# CPU of each group of processes ("pid pid" per argument) over $WINDOW seconds: "% % …".
measure_cpu() {
    local group pid before=() after=() start end sum i
    start=$(date +%s%N)
    for group in "$@"; do
        sum=0
        for pid in $group; do sum=$((sum + $(cpu_ns "$pid"))); done
        before+=("$sum")
    done
    sleep "$WINDOW"
    for group in "$@"; do
        sum=0
        for pid in $group; do sum=$((sum + $(cpu_ns "$pid"))); done
        after+=("$sum")
    done
    end=$(date +%s%N)
    for i in "${!before[@]}"; do
        awk -v d=$((after[i] - before[i])) -v ns=$((end - start)) 'BEGIN {printf "%6.2f %%  ", 100 * d / ns}'
    done
    echo
}
echo "                 Vistrel   mutter+XWayland  PipeWire+WirePlumber"
echo "without Vistrel       -     $(measure_cpu "$(mutter_pids)" "$PIPEWIRE_PID $WIREPLUMBER_PID")"

# Fast, zoom 2, on top, a 338×265 view as in the X11 benchmark, the permission kept.
start_app $'[Position]\nLeft=900\nTop=40\nHeight=340\nwidth=338\n\n[Default]\nSettings=0125H1\nGrid=0\n\n[ScreenCast]\nRestoreToken='"$token"$'\n'
move_pointer 640 512
wait_for title_is "X:640 Y:512" || fail "the caption does not follow the pointer: '$(window_title)'"

groups=("$APP_PID" "$(mutter_pids)" "$PIPEWIRE_PID $WIREPLUMBER_PID")
echo "at rest          $(measure_cpu "${groups[@]}")"

# The pointer moves every 20 ms after mutter took the last move, to and fro over the pattern
# window; how many moves that makes depends on how busy mutter is.
(
    x=400
    step=3
    while true; do
        move_pointer "$x" 500
        echo "$x" >>"$E2E_WORK/moves"
        x=$((x + step))
        [ "$x" -lt 400 ] || [ "$x" -gt 880 ] && step=$((-step))
        sleep 0.02
    done
) &
mover=$!
echo "moving           $(measure_cpu "${groups[@]}")"
kill "$mover"
wait "$mover" 2>/dev/null || true
echo "                 ($(wc -l <"$E2E_WORK/moves") moves in about $WINDOW s)"

# Each move's time to its caption: the caption's changes, stamped as they come. The pattern
# window's own report of the same move, stamped alike, is the compositor's share of that time.
stamp() { while read -r line; do echo "$EPOCHREALTIME $line"; done; }
xprop -spy -id "$APP_WINDOW" WM_NAME | stamp >"$E2E_WORK/captions" &
tail -n 0 -f "$E2E_WORK/pattern.log" | stamp >"$E2E_WORK/reports" &
wait_for test -s "$E2E_WORK/captions" || fail "xprop -spy reported nothing"
first_time() { grep -F "$2" "$1" | head -n 1 | cut -d' ' -f1; }
for ((i = 0; i < SAMPLES; i++)); do
    x=$((300 + i * 7)) y=$((300 + i % 5))
    sent=$EPOCHREALTIME
    move_pointer "$x" "$y"
    caption_seen() { grep -qF "\"X:$x Y:$y\"" "$E2E_WORK/captions"; }
    timeout=50 wait_for caption_seen || fail "no caption X:$x Y:$y"
    echo "$sent $(first_time "$E2E_WORK/reports" "pointer $x $y") $(first_time "$E2E_WORK/captions" "\"X:$x Y:$y\"")"
    # Away from the refresh's phase before the next move.
    sleep "0.0$((RANDOM % 6))"
done >"$E2E_WORK/latencies"
summary() {
    sort -n | awk -v what="$1" '
        { ms[NR] = $1 }
        END { printf "%-28s median %6.1f ms, 90th percentile %6.1f ms, most %6.1f ms (%d moves)\n",
              what, ms[int((NR + 1) / 2)], ms[int(NR * 0.9 + 0.5)], ms[NR], NR }'
}
awk '$2 != "" {print ($2 - $1) * 1000}' "$E2E_WORK/latencies" | summary "move to a Wayland client"
awk '{print ($3 - $1) * 1000}' "$E2E_WORK/latencies" | summary "move to caption"
