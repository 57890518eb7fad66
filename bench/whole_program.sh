#!/usr/bin/env bash
# What the whole magnifier costs while it runs, measured from outside beside xzoom, a hand-written
# X magnifier, on a private Xvfb with openbox.
#   bench/whole_program.sh VISTREL-EXE BENCH-BUILD-DIR
# VISTREL-EXE is the program to measure (best a Release build); BENCH-BUILD-DIR holds the helpers
# title_changer, pointer_mover and libmalloc_counter.so.
#
# CPU is the time on a CPU of all of a process's threads (nanoseconds, from /proc/PID/task/*/schedstat;
# /proc/PID/stat counts in 10 ms clock ticks, too coarse for a share below 1 %) over a timed window,
# as % of one core, for the program and for the X server; the window manager's share is shown but counted for no one.
# Per tick at rest over one window of DETAIL_SECONDS (ticks = window ÷ 55 ms): system calls of all threads (strace -f), blocking
# waits for an X reply in the main thread (XCB, also under Xlib, waits for a reply with a poll of
# its one socket for input without timeout, and a program that reads its socket itself may wait in a
# blocking recv, without MSG_DONTWAIT: either is a round trip; a reply that came in with an earlier one costs none),
# and malloc, calloc and realloc calls (bench/malloc_counter.cpp, preloaded).
#
# Environment: ROUNDS (3), SECONDS_PER_WINDOW (10), EXTRA_SECONDS (5: the windows of the one-round
# zoom 1, 4, 8 and large-view runs and of the grid rounds), DETAIL_SECONDS (5), BIG=0 skips the
# large view, GRID=0 the pixel grid's rounds, GRID_ONLY=1 runs only those, INSPECTOR=0 the pixel
# inspector's rounds, INSPECTOR_ONLY=1 runs only those, OUTSIDE=0 the rounds measured as from
# outside (OUTSIDE_SECONDS, 12), OUTSIDE_ONLY=1 runs only those; WAKE_ONLY=1 runs only the wake-ups
# at rest and the caption's latency after a move, BASELINE_EXE=… measures an older build there too.
set -euo pipefail

[ $# -eq 2 ] || {
    echo "usage: $0 VISTREL-EXE BENCH-BUILD-DIR" >&2
    exit 2
}
VISTREL_EXE=$(realpath "$1")
HELPERS=$(realpath "$2")
ROUNDS=${ROUNDS:-3}
WINDOW=${SECONDS_PER_WINDOW:-10}
DETAIL=${DETAIL_SECONDS:-5}
EXTRA=${EXTRA_SECONDS:-5}
INTERVAL_MS=55
MOVE_MS=20
for helper in title_changer pointer_mover libmalloc_counter.so; do
    [ -e "$HELPERS/$helper" ] || {
        echo "missing $HELPERS/$helper: build the bench targets first" >&2
        exit 1
    }
done

source "$(dirname "${BASH_SOURCE[0]}")/../scripts/install_missing.sh"
install_missing whole_program xzoom xvfb openbox xdotool strace x11-utils imagemagick

WORK=$(mktemp -d /tmp/vistrel-bench.XXXXXX)
PIDS=()
cleanup() {
    local pid
    for pid in "${PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    echo "whole_program: $*" >&2
    exit 1
}

# Waits until "$@" succeeds, for at most $timeout tenths of a second (default 150).
wait_for() {
    local tries=${timeout:-150}
    until "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

# Stops one process this script started and forgets it.
stop() {
    local pid=$1 kept=() other
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    for other in "${PIDS[@]}"; do
        [ "$other" = "$pid" ] || kept+=("$other")
    done
    PIDS=("${kept[@]}")
}

XVFB_PID=
WM_PID=
# A private Xvfb of the given size (-noreset: the pointer stays put when clients leave) with
# openbox, on a plain magenta background, so that a screenshot tells the view from the window.
start_desktop() {
    [ -z "$XVFB_PID" ] || {
        stop "$WM_PID"
        stop "$XVFB_PID"
    }
    local fd number
    exec {fd}<> <(:)
    Xvfb -displayfd "$fd" -screen 0 "$1" -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    PIDS+=("$XVFB_PID")
    read -r -t 20 number <&"$fd" || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    exec {fd}>&-
    export DISPLAY=":$number"
    HOME="$WORK" openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    WM_PID=$!
    PIDS+=("$WM_PID")
    wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "openbox did not start"
    convert -size 16x16 xc:'#ff00ff' "$WORK/background.png"
    # display exits with 1 once it has set the root background.
    display -window root "$WORK/background.png" >/dev/null 2>&1 || true
}

# Whole nanoseconds printed as a float: mawk's %d stops at 2^31, about two seconds.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{sum += $1} END {printf "%.0f", sum}'; }
now_ns() { date +%s%N; }

# Measures the CPU of the given processes over $WINDOW seconds; prints "% % …" in their order.
measure_cpu() {
    local pid before=() after=() start end
    start=$(now_ns)
    for pid in "$@"; do before+=("$(cpu_ns "$pid")"); done
    sleep "$WINDOW"
    for pid in "$@"; do after+=("$(cpu_ns "$pid")"); done
    end=$(now_ns)
    local i
    for i in "${!before[@]}"; do
        awk -v d=$((after[i] - before[i])) -v ns=$((end - start)) 'BEGIN {printf "%.2f ", 100 * d / ns}'
    done
    echo
}

park_pointer() { xdotool mousemove "$REST_X" "$REST_Y"; }

MOVER_PID=
# MOVER=xdotool moves the pointer as a user's own measurement does: one xdotool process a step,
# round the same circle, every MOVE_MS.
start_mover() {
    if [ "${MOVER:-}" = xdotool ]; then
        local steps pause
        pause=$(awk -v ms="$MOVE_MS" 'BEGIN {print ms / 1000}')
        steps=$(awk -v x="$REST_X" -v y="$REST_Y" 'BEGIN {
            for (i = 0; i < 120; i++) printf "%d %d\n", x + 100 * cos(i * 6.2831853 / 120), y + 100 * sin(i * 6.2831853 / 120) }')
        (
            # Ends after the step under way, so that no straggling step moves the pointer after
            # stop_mover has parked it.
            trap 'exit 0' TERM
            while :; do
                while read -r x y; do
                    xdotool mousemove "$x" "$y"
                    sleep "$pause"
                done <<<"$steps"
            done
        ) &
    else
        "$HELPERS/pointer_mover" "$REST_X" "$REST_Y" 100 "$MOVE_MS" &
    fi
    MOVER_PID=$!
    PIDS+=("$MOVER_PID")
}
stop_mover() {
    stop "$MOVER_PID"
    park_pointer
}

APP_PID=
APP_WINDOW=
# Starts a copy of the program in its own folder with the given vistrel.ini and waits for its
# window's caption. Extra arguments are an environment for it (env NAME=VALUE …).
start_vistrel() {
    local ini=$1
    shift
    local dir
    dir=$(mktemp -d "$WORK/app.XXXXXX")
    cp "$VISTREL_EXE" "$dir/vistrel"
    printf '%s' "$ini" >"$dir/vistrel.ini"
    (cd / && exec env HOME="$WORK" XDG_CONFIG_HOME="$WORK" "$@" "$dir/vistrel" >"$dir/log" 2>&1) &
    APP_PID=$!
    PIDS+=("$APP_PID")
    wait_for xdotool search --all --pid "$APP_PID" --name '^X:' || fail "no window titled X:… appeared"
    APP_WINDOW=$(xdotool search --all --pid "$APP_PID" --name '^X:' | head -n 1)
}

caption_stuck() {
    fail "the caption does not follow the pointer: it shows '$(xdotool getwindowname "$APP_WINDOW")'," \
        "the pointer is at $(xdotool getmouselocation)"
}
app_title_is() { [ "$(xdotool getwindowname "$APP_WINDOW")" = "$1" ]; }
app_title_is_not() { ! app_title_is "$1"; }

ini_for() { # left top width height code
    printf '[Position]\nLeft=%s\nTop=%s\nHeight=%s\nwidth=%s\n[Default]\nSettings=%s\n' "$1" "$2" "$4" "$3" "$5"
}

# The view's rows in a screenshot: rows of the client area that are magenta from edge to edge
# (the pointer rests over the background). Prints "top height width" in client pixels.
view_rows() {
    local cx cy cw ch shot=$WORK/shot.png
    read -r cx cy cw ch < <(xwininfo -id "$APP_WINDOW" | awk '
        /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
    import -window root "$shot"
    convert "$shot" -crop "${cw}x${ch}+${cx}+${cy}" +repage -depth 8 rgb:- | od -An -v -tu1 -w3 |
        awk -v w="$cw" '
        { y = int((NR - 1) / w); last = y; if (!($1 == 255 && $2 == 0 && $3 == 255)) other[y] = 1 }
        END {
            for (y = 0; y <= last; y++) if (!(y in other)) { if (top == "") top = y; bottom = y }
            if (top == "") exit 1
            print top, bottom - top + 1, w
        }'
}

frame_extents() { # left right top bottom
    xprop -id "$APP_WINDOW" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g'
}

# Finds the outer size (the stored Width and Height) that gives the wanted view, starting from a
# guess and correcting it from what the window shows; sets OUTER_W and OUTER_H, and CLIENT_W and
# CLIENT_H to the size inside the frame.
calibrate() {
    local left=$1 top=$2 view_w=$3 view_h=$4 code=$5 tries shots rows fl fr ft fb vt vh vw
    # openbox's frame (1, 1, 20, 5), Qt's menu bar (18) and the colour panel (28) on this machine.
    OUTER_W=$((view_w + 2))
    OUTER_H=$((view_h + 71))
    park_pointer
    for tries in 1 2 3 4; do
        start_vistrel "$(ini_for "$left" "$top" "$OUTER_W" "$OUTER_H" "$code")"
        wait_for app_title_is "X:$REST_X Y:$REST_Y" || caption_stuck
        for shots in $(seq 20) fail; do
            [ "$shots" != fail ] || fail "no view showing the background"
            rows=$(view_rows) && break
            sleep 0.1
        done
        read -r fl fr ft fb < <(frame_extents)
        read -r vt vh vw <<<"$rows"
        stop "$APP_PID"
        if [ "$vw" -eq "$view_w" ] && [ "$vh" -eq "$view_h" ]; then
            CLIENT_W=$((OUTER_W - fl - fr))
            CLIENT_H=$((OUTER_H - ft - fb))
            echo "view ${vw}x${vh}: stored outer size ${OUTER_W}x${OUTER_H} at $left,$top;" \
                "frame left $fl right $fr top $ft bottom $fb; client $((OUTER_W - fl - fr))x$((OUTER_H - ft - fb))" \
                "= menu bar $vt + view $vh + colour panel $((OUTER_H - ft - fb - vt - vh))"
            return 0
        fi
        OUTER_W=$((OUTER_W + view_w - vw))
        OUTER_H=$((OUTER_H + view_h - vh))
    done
    fail "could not make the view ${view_w}x${view_h} (last ${vw}x${vh})"
}

XZOOM_PID=
start_xzoom() { # magnification width height left top
    xzoom -mag "$1" -delay "$INTERVAL_MS" -geometry "${2}x${3}+${4}+${5}" >"$WORK/xzoom.log" 2>&1 &
    XZOOM_PID=$!
    PIDS+=("$XZOOM_PID")
    wait_for xdotool search --onlyvisible --name '^xzoom' || fail "no xzoom window appeared"
    local window size
    window=$(xdotool search --onlyvisible --name '^xzoom' | head -n 1)
    size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
    [ "$size" = "${2}x${3}" ] || fail "xzoom's window is $size, not ${2}x${3}"
}

CHANGER_PID=
# The title changer's window is as large as the magnifier's: the window manager redraws the whole
# title bar for each new caption.
start_title_changer() {
    "$HELPERS/title_changer" "$INTERVAL_MS" "$CLIENT_W" "$CLIENT_H" &
    CHANGER_PID=$!
    PIDS+=("$CHANGER_PID")
    wait_for xdotool search --onlyvisible --name '^X:[0-9]+ Y:[0-9]+$' || fail "the title changer shows no caption"
}

# One measurement line: label, then "name pid" pairs of what is counted; the X server and the
# window manager are added. Prints the line and keeps the counted total in RESULT.
RESULT=
measure() {
    local label=$1
    shift
    local names=() pids=() values total
    while [ $# -gt 0 ]; do
        names+=("$1")
        pids+=("$2")
        shift 2
    done
    read -r -a values < <(measure_cpu "${pids[@]}" "$XVFB_PID" "$WM_PID")
    local i line=""
    total=0
    for i in "${!names[@]}"; do
        line+="${names[i]} ${values[i]} + "
        total=$(awk -v a="$total" -v b="${values[i]}" 'BEGIN {printf "%.2f", a + b}')
    done
    total=$(awk -v a="$total" -v b="${values[${#names[@]}]}" 'BEGIN {printf "%.2f", a + b}')
    printf '  %-40s %sX %s = %5s %%   (openbox %s)\n' "$label" "$line" "${values[${#names[@]}]}" "$total" \
        "${values[$((${#names[@]} + 1))]}"
    RESULT=$total
}

# Turns the pixel inspector on where it costs most, beside the 7×7 sample square of the settings
# file: a colour held against the live one (the readout shows their contrast and two swatches) and
# an anchor that the caption measures from. Sets REST_TITLE to the caption at rest.
inspect() {
    xdotool windowactivate --sync "$APP_WINDOW"
    wait_for sh -c "[ \"\$(xdotool getwindowfocus)\" = $APP_WINDOW ]" || fail "the window did not get the keyboard"
    xdotool key ctrl+shift+h ctrl+m
    REST_TITLE=$(printf 'X:%s Y:%s  \xce\x94 0,0  0.0  0.0\xc2\xb0' "$REST_X" "$REST_Y")
    wait_for app_title_is "$REST_TITLE" || fail "the caption does not measure from the anchor"
}

# vistrel at rest and moving; appends to the named arrays of rest and moving results. A fifth
# argument is run once the window is up (inspect).
run_vistrel() { # label ini rest-array moving-array [setup]
    local -n vistrel_rest=$3 vistrel_moving=$4
    park_pointer
    start_vistrel "$2"
    wait_for app_title_is "X:$REST_X Y:$REST_Y" || caption_stuck
    REST_TITLE="X:$REST_X Y:$REST_Y"
    "${5:-true}"
    measure "$1 at rest" vistrel "$APP_PID"
    vistrel_rest+=("$RESULT")
    start_mover
    wait_for app_title_is_not "$REST_TITLE" || fail "the caption does not follow the moving pointer"
    measure "$1 moving" vistrel "$APP_PID"
    vistrel_moving+=("$RESULT")
    stop_mover
    stop "$APP_PID"
}

# xzoom at rest, moving (unless $10 is "beside-only"), and moving beside the title changer.
run_xzoom() { # label mag width height left top rest-array moving-array changer-array [beside-only]
    local -n xzoom_rest=$7 xzoom_moving=$8 xzoom_changer=$9
    park_pointer
    start_xzoom "$2" "$3" "$4" "$5" "$6"
    measure "$1 at rest" xzoom "$XZOOM_PID"
    xzoom_rest+=("$RESULT")
    start_mover
    if [ "${10:-}" != beside-only ]; then
        measure "$1 moving" xzoom "$XZOOM_PID"
        xzoom_moving+=("$RESULT")
    fi
    start_title_changer
    measure "$1 + title changer moving" xzoom "$XZOOM_PID" changer "$CHANGER_PID"
    xzoom_changer+=("$RESULT")
    stop "$CHANGER_PID"
    stop_mover
    stop "$XZOOM_PID"
}

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

# Per-tick figures at rest of a running process over one window: system calls and blocking X
# waits from strace, allocations from the preloaded counter, read before and after.
per_tick() { # label pid count-file
    local label=$1 pid=$2 count_file=$3 ticks before after
    ticks=$(awk -v s="$DETAIL" -v i="$INTERVAL_MS" 'BEGIN {print s * 1000 / i}')
    rm -f "$count_file" "$WORK"/trace.*
    kill -USR1 "$pid"
    wait_for test -s "$count_file" || fail "no allocation count from $label"
    before=$(cat "$count_file")
    rm -f "$count_file"
    timeout -s INT "$DETAIL" strace -f -ff -qq -o "$WORK/trace" -p "$pid" 2>"$WORK/strace.log" || true
    kill -USR1 "$pid"
    wait_for test -s "$count_file" || fail "no allocation count from $label"
    after=$(cat "$count_file")
    [ -e "$WORK/trace.$pid" ] || fail "strace could not follow $label: $(cat "$WORK/strace.log")"
    local calls waits top
    calls=$(cat "$WORK"/trace.* | grep -vc -e 'resumed>' -e '^+++' -e '^---' || true)
    waits=$(grep -Ec -e '^poll\(\[\{fd=[0-9]+, events=POLLIN\}\], 1, -1\)' \
        -e '^recvfrom\([0-9]+, .*, 0, NULL, NULL\) = [0-9]+$' "$WORK/trace.$pid" || true)
    top=$(cat "$WORK"/trace.* | grep -v -e 'resumed>' -e '^+++' -e '^---' | sed 's/(.*//' | sort | uniq -c |
        sort -rn | head -n 6 | awk -v t="$ticks" '{printf "%s %.1f, ", $2, $1 / t}')
    printf '  %-40s %5.1f syscalls %4.1f X waits %5.1f allocations  (%s)\n' "$label" \
        "$(awk -v c="$calls" -v t="$ticks" 'BEGIN {print c / t}')" \
        "$(awk -v c="$waits" -v t="$ticks" 'BEGIN {print c / t}')" \
        "$(awk -v d=$((after - before)) -v t="$ticks" 'BEGIN {print d / t}')" "${top%, }"
}

vistrel_per_tick() { # label ini [setup]
    local count_file=$WORK/allocations
    park_pointer
    start_vistrel "$2" env MALLOC_COUNTER_FILE="$count_file" LD_PRELOAD="$HELPERS/libmalloc_counter.so"
    wait_for app_title_is "X:$REST_X Y:$REST_Y" || caption_stuck
    "${3:-true}"
    per_tick "$1" "$APP_PID" "$count_file"
    stop "$APP_PID"
}

xzoom_per_tick() { # label mag width height left top
    local count_file=$WORK/allocations
    park_pointer
    MALLOC_COUNTER_FILE="$count_file" LD_PRELOAD="$HELPERS/libmalloc_counter.so" start_xzoom "$2" "$3" "$4" "$5" "$6"
    per_tick "$1" "$XZOOM_PID" "$count_file"
    stop "$XZOOM_PID"
}

# The pixel grid on a large view: 2400x1900 at Fast and zoom 4 over a screen of noise, with the
# pointer moving so that every tick makes and shows a new picture; the program with the grid off
# and on in alternating rounds of EXTRA_SECONDS, and the ratio of the medians of the CPU per tick
# (program + X).
grid_section() {
    WINDOW=$EXTRA
    echo "-- pixel grid, view 2400x1900 on Xvfb 4000x2000, Fast, zoom 4, pointer moving," \
        "$ROUNDS alternating rounds of ${WINDOW} s"
    start_desktop 4000x2000x24
    # The capture (600x475 around the pointer) lies right of the window and sees only the noise.
    REST_X=3200
    REST_Y=1000
    LEFT=0
    TOP=0
    calibrate "$LEFT" "$TOP" 2400 1900 0145H1
    convert -size 256x256 xc:gray +noise Random "$WORK/noise.png"
    display -window root "$WORK/noise.png" >/dev/null 2>&1 || true
    local base grid round spy ticks per_tick_ms off=() on=()
    base=$(ini_for "$LEFT" "$TOP" "$OUTER_W" "$OUTER_H" 0145H1)
    for round in $(seq "$ROUNDS"); do
        for grid in 0 1; do
            park_pointer
            start_vistrel "${base}Grid=$grid"$'\n'
            wait_for app_title_is "X:$REST_X Y:$REST_Y" || caption_stuck
            start_mover
            wait_for app_title_is_not "X:$REST_X Y:$REST_Y" || fail "the caption does not follow the moving pointer"
            # Every tick while the pointer moves sets a new caption: counting them gives the ticks
            # that ran, and so the cost of one, which a loaded machine does not hide by running
            # fewer of them.
            xprop -spy -id "$APP_WINDOW" WM_NAME >"$WORK/captions" 2>/dev/null &
            spy=$!
            PIDS+=("$spy")
            measure "round $round, grid $([ "$grid" = 1 ] && echo on || echo off), moving" vistrel "$APP_PID"
            stop "$spy"
            # Both caption properties change at each tick, and xprop prints the caption for each.
            ticks=$(($(uniq "$WORK/captions" | wc -l) - 1))
            per_tick_ms=$(awk -v c="$RESULT" -v n="$ticks" -v s="$WINDOW" 'BEGIN {printf "%.2f", c * 10 * s / n}')
            echo "    $ticks ticks in ${WINDOW} s: vistrel + X $per_tick_ms ms of CPU per tick"
            if [ "$grid" = 1 ]; then on+=("$per_tick_ms"); else off+=("$per_tick_ms"); fi
            stop_mover
            stop "$APP_PID"
        done
    done
    local median_off median_on
    median_off=$(median "${off[@]}")
    median_on=$(median "${on[@]}")
    echo "  medians, vistrel + X per tick: grid off $median_off ms, grid on $median_on ms;" \
        "ratio on / off = $(ratio "$median_on" "$median_off")   (goal: about 1)"
}

# The pixel inspector on and off, in alternating rounds on the small view: the 7×7 sample square,
# the HSL readout, a held colour and an anchor against the plain program, at rest and with the
# pointer moving; the ratios of the medians (program + X), and the per-tick figures with it on.
inspector_section() {
    local round plain inspecting rest_off=() moving_off=() rest_on=() moving_on=()
    plain=$(ini_for "$LEFT" "$TOP" "$small_w" "$small_h" 0125H1)
    inspecting="${plain}ColorFormat=hsl"$'\n'"SampleSize=7"$'\n'
    echo "-- pixel inspector off / on (7x7 sample, HSL, held colour, anchor), Fast, zoom 2, view 338x265," \
        "$ROUNDS alternating rounds of ${WINDOW} s"
    for round in $(seq "$ROUNDS"); do
        echo " round $round"
        run_vistrel "vistrel" "$plain" rest_off moving_off
        run_vistrel "vistrel inspecting" "$inspecting" rest_on moving_on inspect
    done
    echo "  medians, vistrel + X: off $(median "${rest_off[@]}") % at rest, $(median "${moving_off[@]}") % moving;" \
        "on $(median "${rest_on[@]}") % at rest, $(median "${moving_on[@]}") % moving"
    echo "  ratio on / off: at rest $(ratio "$(median "${rest_on[@]}")" "$(median "${rest_off[@]}")")," \
        "moving $(ratio "$(median "${moving_on[@]}")" "$(median "${moving_off[@]}")")   (goal: about 1)"
    vistrel_per_tick "vistrel inspecting" "$inspecting" inspect
}

# view_rows once the program shows its view: it may take a few tenths of a second after the caption.
shown_view_rows() {
    local _
    for _ in $(seq 20); do
        view_rows && return 0
        sleep 0.1
    done
    return 1
}

# As a user measures it from outside: a 340x340 window at Fast and zoom 2, xzoom -mag 2 at the
# same view size, the pointer moved by an xdotool process a step every MOVE_MS, OUTSIDE_SECONDS
# windows (12), rounds alternating. The program's and xzoom's own shares are printed with the X
# server's, so that a ratio's cause shows.
outside_section() {
    local round ini fl fr ft fb vt vh vw rest_v=() moving_v=() rest_x=() moving_x=() moving_xc=()
    local saved_window=$WINDOW
    WINDOW=${OUTSIDE_SECONDS:-12}
    ini=$(ini_for "$LEFT" "$TOP" 340 340 0125H1)
    park_pointer
    start_vistrel "$ini"
    wait_for app_title_is "X:$REST_X Y:$REST_Y" || caption_stuck
    local rows
    rows=$(shown_view_rows) || fail "no view showing the background"
    read -r vt vh vw <<<"$rows"
    read -r fl fr ft fb < <(frame_extents)
    stop "$APP_PID"
    CLIENT_W=$((340 - fl - fr))
    CLIENT_H=$((340 - ft - fb))
    echo "-- as measured from outside: window 340x340 (view ${vw}x${vh}), Fast, zoom 2, the pointer moved by" \
        "xdotool every ${MOVE_MS} ms, $ROUNDS alternating rounds of ${WINDOW} s"
    for round in $(seq "$ROUNDS"); do
        echo " round $round"
        MOVER=xdotool run_vistrel vistrel "$ini" rest_v moving_v
        MOVER=xdotool run_xzoom xzoom 2 "$vw" "$vh" "$LEFT" "$TOP" rest_x moving_x moving_xc
    done
    echo "  medians, + X: vistrel $(median "${rest_v[@]}") % at rest, $(median "${moving_v[@]}") % moving;" \
        "xzoom $(median "${rest_x[@]}") % at rest, xzoom + title changer $(median "${moving_xc[@]}") % moving"
    echo "  ratio at rest: vistrel+X / xzoom+X = $(ratio "$(median "${rest_v[@]}")" "$(median "${rest_x[@]}")")   (goal <= 0.5)"
    echo "  ratio moving:  vistrel+X / (xzoom+title changer+X) =" \
        "$(ratio "$(median "${moving_v[@]}")" "$(median "${moving_xc[@]}")")   (goal <= 1.0)"
    WINDOW=$saved_window
}

# Context switches, voluntary and not, of all of a process's threads: each is a wake-up.
switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^(non)?voluntary_ctxt_switches/ {sum += $2} END {print sum + 0}'
}

# Wake-ups per second of all of the process's threads over $WINDOW seconds, pointer and screen still.
wakeups_per_second() {
    local before after
    before=$(switches "$1")
    sleep "$WINDOW"
    after=$(switches "$1")
    awk -v d=$((after - before)) -v s="$WINDOW" 'BEGIN {printf "%.1f", d / s}'
}

# The time from a pointer move after at least a second of rest to the caption that shows the new
# place, both as the server tells them to listeners (xev on the root window hears the move, xprop
# -spy the caption), not by polling: 12 moves, median and maximum in ms. Both listeners wait for
# the CPU alike, so a loaded machine adds little; the xdotool process that moves the pointer is not
# counted.
caption_latency() {
    local spy=$WORK/spy.log moves=$WORK/moves.log i x y moved seen times=()
    : >"$spy"
    : >"$moves"
    stdbuf -oL xprop -spy -id "$APP_WINDOW" WM_NAME 2>/dev/null > >(
        while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done >"$spy"
    ) &
    local spy_pid=$!
    PIDS+=("$spy_pid")
    stdbuf -oL xev -root -event mouse 2>/dev/null > >(
        while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done >"$moves"
    ) &
    local xev_pid=$!
    PIDS+=("$xev_pid")
    sleep 0.5
    for i in $(seq 12); do
        x=$((REST_X + 7 * i))
        y=$((REST_Y - 5 * i))
        sleep 1.2
        xdotool mousemove "$x" "$y"
        wait_for grep -q "\"X:$x Y:$y\"" "$spy" || fail "the caption did not follow to $x,$y"
        wait_for grep -q "root:($x,$y)" "$moves" || fail "xev did not hear the move to $x,$y"
        moved=$(grep "root:($x,$y)" "$moves" | head -n 1 | cut -d' ' -f1)
        seen=$(grep "\"X:$x Y:$y\"" "$spy" | head -n 1 | cut -d' ' -f1)
        times+=("$(awk -v a="$moved" -v b="$seen" 'BEGIN {printf "%.1f", 1000 * (b - a)}')")
    done
    stop "$spy_pid"
    stop "$xev_pid"
    park_pointer
    LATENCY="median $(median "${times[@]}") ms, max $(printf '%s\n' "${times[@]}" | sort -g | tail -n 1) ms"
}

# At rest and after a move, as a user's laptop sees it: wake-ups per second of all threads, CPU of
# program + X at rest beside xzoom's, and the caption's latency after a move. BASELINE_EXE, when
# set, is measured the same way first (an older build, for the latency's comparison).
wake_section() {
    local saved_window=$WINDOW exe label ini wakes cpu view_w= view_h=
    WINDOW=10
    ini=$(ini_for "$LEFT" "$TOP" 340 340 0125H1)
    echo "-- at rest and after a move: window 340x340, Fast, zoom 2, windows of ${WINDOW} s"
    for exe in ${BASELINE_EXE:+"$BASELINE_EXE"} "$VISTREL_EXE"; do
        label=vistrel
        [ "$exe" = "$VISTREL_EXE" ] || label="baseline $(basename "$(dirname "$exe")")"
        local saved_exe=$VISTREL_EXE
        VISTREL_EXE=$exe
        park_pointer
        start_vistrel "$ini"
        VISTREL_EXE=$saved_exe
        wait_for app_title_is "X:$REST_X Y:$REST_Y" || caption_stuck
        if [ -z "${view_w:-}" ]; then
            local rows
            rows=$(shown_view_rows) || fail "no view showing the background"
            read -r _ view_h view_w <<<"$rows"
        fi
        sleep 2
        wakes=$(wakeups_per_second "$APP_PID")
        cpu=$(measure_cpu "$APP_PID" "$XVFB_PID")
        caption_latency
        echo "  $label: $wakes wake-ups/s at rest (goal <= 1); CPU at rest, program + X: $cpu%;" \
            "caption after a move: $LATENCY"
        read -r p x <<<"$cpu"
        WAKE_CPU=$(awk -v a="$p" -v b="$x" 'BEGIN {printf "%.3f", a + b}')
        stop "$APP_PID"
    done
    local vistrel_cpu=$WAKE_CPU
    park_pointer
    start_xzoom 2 "$view_w" "$view_h" "$LEFT" "$TOP"
    sleep 2
    wakes=$(wakeups_per_second "$XZOOM_PID")
    cpu=$(measure_cpu "$XZOOM_PID" "$XVFB_PID")
    read -r p x <<<"$cpu"
    local xzoom_cpu
    xzoom_cpu=$(awk -v a="$p" -v b="$x" 'BEGIN {printf "%.3f", a + b}')
    echo "  xzoom -mag 2 -delay $INTERVAL_MS: $wakes wake-ups/s at rest; CPU at rest, xzoom + X: $cpu%"
    echo "  ratio at rest: vistrel+X / xzoom+X = $(ratio "$vistrel_cpu" "$xzoom_cpu")   (goal <= 0.1)"
    stop "$XZOOM_PID"
    WINDOW=$saved_window
}

started=$(now_ns)
echo "== Whole program: $VISTREL_EXE against xzoom $(dpkg-query -W -f='${Version}' xzoom)"
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores;" \
    "programs started in / with HOME and XDG_CONFIG_HOME in a temporary folder"
if [ "${GRID_ONLY:-0}" = 1 ]; then
    grid_section
    echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg); took $((($(now_ns) - started) / 1000000000)) s"
    exit 0
fi

# The small view: 338x265 on 1280x1024, the window right of the pointer's area.
start_desktop 1280x1024x24
REST_X=320
REST_Y=512
LEFT=900
TOP=60
calibrate "$LEFT" "$TOP" 338 265 0125H1
small_w=$OUTER_W
small_h=$OUTER_H
if [ "${WAKE_ONLY:-0}" = 1 ]; then
    wake_section
    echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg); took $((($(now_ns) - started) / 1000000000)) s"
    exit 0
fi
if [ "${OUTSIDE_ONLY:-0}" = 1 ]; then
    outside_section
    echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg); took $((($(now_ns) - started) / 1000000000)) s"
    exit 0
fi
if [ "${INSPECTOR_ONLY:-0}" = 1 ]; then
    inspector_section
    echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg); took $((($(now_ns) - started) / 1000000000)) s"
    exit 0
fi

echo "-- Fast (55 ms), zoom 2, view 338x265, $ROUNDS alternating rounds of ${WINDOW} s, CPU as % of one core"
rest_v=()
moving_v=()
rest_x=()
moving_x=()
moving_xc=()
for round in $(seq "$ROUNDS"); do
    echo " round $round"
    run_vistrel vistrel "$(ini_for "$LEFT" "$TOP" "$small_w" "$small_h" 0125H1)" rest_v moving_v
    run_xzoom xzoom 2 338 265 "$LEFT" "$TOP" rest_x moving_x moving_xc
done

mv=$(median "${rest_v[@]}")
mvm=$(median "${moving_v[@]}")
mx=$(median "${rest_x[@]}")
mxm=$(median "${moving_x[@]}")
mxc=$(median "${moving_xc[@]}")
echo "-- medians, program(s) + X server, % of one core"
printf '  %-34s %8s %8s\n' "" "at rest" "moving"
printf '  %-34s %8s %8s\n' "vistrel + X" "$mv" "$mvm"
printf '  %-34s %8s %8s\n' "xzoom + X" "$mx" "$mxm"
printf '  %-34s %8s %8s\n' "xzoom + title changer + X" "" "$mxc"
echo "  ratio at rest: vistrel+X / xzoom+X = $(ratio "$mv" "$mx")   (goal <= 1.0)"
echo "  ratio moving:  vistrel+X / (xzoom+title changer+X) = $(ratio "$mvm" "$mxc")   (goal <= 1.3)"

echo "-- per tick at rest, ${DETAIL} s each = $(awk -v s="$DETAIL" -v i="$INTERVAL_MS" 'BEGIN {printf "%.0f", s * 1000 / i}') ticks of ${INTERVAL_MS} ms" \
    "(goal: <= 20 syscalls, <= 2 X waits, 0 allocations)"
vistrel_per_tick "vistrel zoom 2" "$(ini_for "$LEFT" "$TOP" "$small_w" "$small_h" 0125H1)"
xzoom_per_tick "xzoom -mag 2" 2 338 265 "$LEFT" "$TOP"

[ "${INSPECTOR:-1}" = 0 ] || inspector_section
[ "${OUTSIDE:-1}" = 0 ] || outside_section
wake_section

WINDOW=$EXTRA
echo "-- other zooms, view 338x265, one round each of ${WINDOW} s"
for zoom in 1 4 8; do
    code="01${zoom}5H1"
    rest=()
    moving=()
    run_vistrel "vistrel zoom $zoom" "$(ini_for "$LEFT" "$TOP" "$small_w" "$small_h" "$code")" rest moving
    vistrel_per_tick "vistrel zoom $zoom" "$(ini_for "$LEFT" "$TOP" "$small_w" "$small_h" "$code")"
done

if [ "${BIG:-1}" != 0 ]; then
    # The window at the top left, the pointer below it: the 960x540 capture sees only background.
    echo "-- large view 1920x1080 on Xvfb 2560x1800, zoom 2, one round of ${WINDOW} s"
    start_desktop 2560x1800x24
    REST_X=1280
    REST_Y=1500
    LEFT=0
    TOP=0
    calibrate "$LEFT" "$TOP" 1920 1080 0125H1
    big=$(ini_for "$LEFT" "$TOP" "$OUTER_W" "$OUTER_H" 0125H1)
    rest=()
    moving=()
    run_vistrel "vistrel 1920x1080" "$big" rest moving
    vistrel_per_tick "vistrel 1920x1080" "$big"
    xrest=()
    xmoving=()
    xchanger=()
    run_xzoom "xzoom 1920x1080" 2 1920 1080 "$LEFT" "$TOP" xrest xmoving xchanger beside-only
    echo "  ratio at rest: $(ratio "${rest[0]}" "${xrest[0]}")   moving: $(ratio "${moving[0]}" "${xchanger[0]}")"
fi

[ "${GRID:-1}" = 0 ] || grid_section

echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg); took $((($(now_ns) - started) / 1000000000)) s"
