#!/usr/bin/env bash
# The pixel inspector with the real program under a window manager, checked from outside: the colour
# copied in each format, averaged over the sample square (also at the screen's corners and as Ctrl +
# wheel steps it), the measuring caption, the marks drawn in the view but kept out of the copied
# picture, and the two keys in the settings file. Every expected value comes from the coordinate
# pattern itself.
source "$(dirname "$0")/lib.sh"

start_desktop 1024x768x24
paint_coordinate_pattern

SCREEN_WIDTH=1024 SCREEN_HEIGHT=768
DELTA=$'\xce\x94' DEGREE=$'\xc2\xb0'

# The window keeps to [500, 708] × [40, 267], away from every point the pointer visits.
settings_file() {
    printf '[Position]\nLeft=500\nTop=40\n\n[Default]\nSettings=%s\nGrid=0\nColorFormat=%s\nSampleSize=%s\n' "$3" "$1" "$2"
}

# The text Copy Color Value should give in FORMAT for the SIZE × SIZE square centred on (X, Y): each
# channel's mean over the square's pixels on the screen, halves rounded up, written as the format says
# (R G B copies as hex). Red is the column, green the row, blue (3·red + 5·green), all mod 256.
expected_colour() {
    awk -v format="$1" -v size="$2" -v px="$3" -v py="$4" -v W="$SCREEN_WIDTH" -v H="$SCREEN_HEIGHT" '
        function max3(a, b, c) { return a > b ? (a > c ? a : c) : (b > c ? b : c) }
        function min3(a, b, c) { return a < b ? (a < c ? a : c) : (b < c ? b : c) }
        function nearest(v) { return int(v + 0.5) }
        function linear(c) { c /= 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ^ 2.4 }
        function hue(r, g, b,   hi, lo, h) {
            hi = max3(r, g, b); lo = min3(r, g, b)
            if (hi == lo) return 0
            if (hi == r) { h = 60 * (g - b) / (hi - lo); if (h < 0) h += 360 }
            else if (hi == g) h = 60 * (b - r) / (hi - lo) + 120
            else h = 60 * (r - g) / (hi - lo) + 240
            return nearest(h) % 360
        }
        BEGIN {
            reach = int(size / 2)
            for (y = py - reach; y <= py + reach; y++)
                for (x = px - reach; x <= px + reach; x++) {
                    if (x < 0 || y < 0 || x >= W || y >= H) continue
                    sr += x % 256; sg += y % 256; sb += (3 * (x % 256) + 5 * (y % 256)) % 256; n++
                }
            r = int((2 * sr + n) / (2 * n)); g = int((2 * sg + n) / (2 * n)); b = int((2 * sb + n) / (2 * n))
            hi = max3(r, g, b); lo = min3(r, g, b)
            if (format == "rgb" || format == "hex") printf "#%02X%02X%02X\n", r, g, b
            else if (format == "float") printf "%.3f, %.3f, %.3f\n", r / 255, g / 255, b / 255
            else if (format == "hsl") {
                room = 255 - (hi + lo > 255 ? hi + lo - 255 : 255 - hi - lo)
                printf "hsl(%d, %d%%, %d%%)\n", hue(r, g, b), room ? nearest(100 * (hi - lo) / room) : 0,
                    nearest(100 * (hi + lo) / 510)
            } else if (format == "hsv")
                printf "hsv(%d, %d%%, %d%%)\n", hue(r, g, b), hi ? nearest(100 * (hi - lo) / hi) : 0,
                    nearest(100 * hi / 255)
            else if (format == "oklch") {
                # Linear light, then Oklab by its published matrices, then chroma and hue.
                lr = linear(r); lg = linear(g); lb = linear(b)
                l = (0.4122214708 * lr + 0.5363325363 * lg + 0.0514459929 * lb) ^ (1 / 3)
                m = (0.2119034982 * lr + 0.6806995451 * lg + 0.1073969566 * lb) ^ (1 / 3)
                s = (0.0883024619 * lr + 0.2817188376 * lg + 0.6299787005 * lb) ^ (1 / 3)
                L = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s
                A = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s
                B = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s
                C = sqrt(A * A + B * B)
                H = atan2(B, A) * 45 / atan2(1, 1); if (H < 0) H += 360
                h = sprintf("%.1f", H); if (h == "360.0") h = "0.0"
                printf "oklch(%.1f%% %.3f %s)\n", 100 * L, C, C < 0.0005 ? "0" : h
            }
        }'
}

pointer_location() { xdotool getmouselocation --shell | awk -F= '$1 == "X" {x = $2} $1 == "Y" {y = $2} END {print x, y}'; }
pointer_is() { [ "$(pointer_location)" = "$1 $2" ]; }
expect_title() {
    wait_for title_is "$1" || fail "$2: the title is '$(window_title)', expected '$1'"
}
# Moves the pointer and waits until the caption shows where it is.
point_at() {
    xdotool mousemove "$1" "$2"
    wait_for pointer_is "$1" "$2" || fail "the pointer is at $(pointer_location), expected $1 $2"
    expect_title "X:$1 Y:$2" "at $1,$2"
}

copied_text() { xclip -selection clipboard -o 2>/dev/null; }
clipboard_is() { [ "$(copied_text)" = "$1" ]; }
# Copy Color Value until the clipboard holds TEXT: the readout takes a new colour at its next tick.
expect_copied() {
    local tries=30
    until press ctrl+shift+c && timeout=5 wait_for clipboard_is "$1"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "$2: Copy Color Value gives '$(copied_text)', expected '$1'"
    done
}
expect_copied_at() {
    expect_copied "$(expected_colour "$1" "$2" "$3" "$4")" "$1, sample $2 at $3,$4"
}

# The two keys right after Grid= once the program has closed.
expect_stored() {
    local after_grid
    after_grid=$(sed -n '/^Grid=/{n;p;n;p}' "$APP_DIR/vistrel.ini")
    [ "$after_grid" = "ColorFormat=$1"$'\n'"SampleSize=$2" ] ||
        fail "$3: expected ColorFormat=$1 and SampleSize=$2 after Grid=, the file holds
$(cat "$APP_DIR/vistrel.ini")"
}
close_app() {
    press alt+F4
    expect_exit 0
}

# Colour formats, one start each, at points where blue, green and red are the largest channel (the
# last one's hue, 359.6°, rounds to 0) and at black. The file of the R G B start lacks both keys,
# which the close adds at the end of [Default], before the next section.
format_points=("613 441" "300 700" "427 256" "256 512")
without_keys=$'[Position]\nLeft=500\nTop=40\n\n[Default]\nSettings=0115H1\nGrid=0\n\n[Tools]\nEditor=vi\n'
for format in rgb hex hsl hsv float oklch; do
    if [ "$format" = rgb ]; then
        start_app "$without_keys"
    else
        start_app "$(settings_file "$format" 1 0115H1)"
    fi
    for point in "${format_points[@]}"; do
        read -r x y <<<"$point"
        point_at "$x" "$y"
        expect_copied_at "$format" 1 "$x" "$y"
    done
    close_app
    expect_stored "$format" 1 "ColorFormat=$format"
    if [ "$format" = rgb ]; then
        # The colours copied, newest first, in a section of their own at the end.
        history=
        for point in "${format_points[@]}"; do
            read -r x y <<<"$point"
            history="$(expected_colour hex 1 "$x" "$y")${history:+,}$history"
        done
        expected=$'[Position]\nLeft=500\nTop=40\nHeight=227\nwidth=208\n\n[Default]\nSettings=0115H1\nGrid=0\nColorFormat=rgb\nSampleSize=1\n\n[Tools]\nEditor=vi\n\n[History]\nColors='"$history"
        [ "$(cat "$APP_DIR/vistrel.ini")" = "$expected" ] || fail "the keys did not go to the end of [Default], or the history not to its own section: the file holds
$(cat "$APP_DIR/vistrel.ini")"
    fi
done

# Stored sample sizes: at (255, 511) the red and green wrap from 255 to 0 inside every square, so
# each size gives its own mean; at the corners the pixels off the screen are left out, and 3×3
# and 7×7 there take halves (0.5 and 1.5) up.
sample_points=("255 511" "0 0" "1023 767")
for row in "hex 3" "float 5" "hex 7"; do
    read -r format size <<<"$row"
    start_app "$(settings_file "$format" "$size" 0115H1)"
    for point in "${sample_points[@]}"; do
        read -r x y <<<"$point"
        point_at "$x" "$y"
        expect_copied_at "$format" "$size" "$x" "$y"
    done
    close_app
    expect_stored "$format" "$size" "SampleSize=$size"
done

# The marks on screen against the copied picture. The copy shows the pattern magnified ZOOM times
# around the pointer (PX, PY) and nothing else; on the screen every pixel is the copy's except the
# rings one device pixel outside the blocks of the SIZE × SIZE sample square and of the anchor's
# block (AX, AY) if given, which are black over light pixels and white over dark ones.
marks_report() {
    local zoom=$1 px=$2 py=$3 size=$4 ax=${5:-} ay=${6:-} shot=$E2E_WORK/marks.png copy=$E2E_WORK/copy.png
    local region vx vy vw vh
    take_shot "$shot"
    region=$(view_region "$shot") || { echo "no view showing the pattern"; return 1; }
    read -r vx vy vw vh <<<"$region"
    [ "$(identify -format '%wx%h' "$copy")" = "${vw}x${vh}" ] ||
        { echo "the copy is $(identify -format '%wx%h' "$copy"), the view ${vw}x${vh}"; return 1; }
    paste -d' ' <(region_pixels "$shot" "${vw}x${vh}+${vx}+${vy}") <(convert "$copy" -depth 8 rgb:- | od -An -v -tu1 -w3) |
        awk -v w="$vw" -v h="$vh" -v z="$zoom" -v px="$px" -v py="$py" -v size="$size" -v ax="$ax" -v ay="$ay" '
        function mod256(v) { v %= 256; return v < 0 ? v + 256 : v }
        # The ring around the n × n blocks whose top-left block shows screen pixel (sx, sy).
        function ring(sx, sy, n,   left, top, right, bottom, i) {
            left = (sx - ox) * z - 1; top = (sy - oy) * z - 1
            right = left + n * z + 1; bottom = top + n * z + 1
            for (i = left; i <= right; i++) { on[i, top] = 1; on[i, bottom] = 1 }
            for (i = top; i <= bottom; i++) { on[left, i] = 1; on[right, i] = 1 }
        }
        BEGIN {
            ox = px - int(int(w / 2) / z); oy = py - int(int(h / 2) / z)
            if (size > 1) ring(px - int(size / 2), py - int(size / 2), size)
            if (ax != "") ring(ax, ay, 1)
            for (key in on) total++
        }
        {
            x = (NR - 1) % w; y = int((NR - 1) / w)
            sx = ox + int(x / z); sy = oy + int(y / z)
            want = mod256(sx) " " mod256(sy) " " mod256(3 * sx + 5 * sy)
            copy = $4 " " $5 " " $6
            if (copy != want) { if (!bad++) first = sprintf("the copy has (%d,%d) = %s, not %s", x, y, copy, want); next }
            expected = copy
            if ((x, y) in on) {
                expected = int((77 * $4 + 150 * $5 + 29 * $6) / 256) >= 128 ? "0 0 0" : "255 255 255"
                marked++
            }
            if ($1 " " $2 " " $3 != expected && !bad++)
                first = sprintf("on the screen (%d,%d) is %s %s %s, expected %s", x, y, $1, $2, $3, expected)
        }
        END {
            if (bad) { printf "view %dx%d at zoom %d around (%d,%d): %s (%d pixels)\n", w, h, z, px, py, first, bad; exit 1 }
            if (marked != total) { printf "only %d of the %d ring pixels lie in the view\n", marked, total; exit 1 }
        }'
}
expect_marks() {
    local tries=30 report
    until press ctrl+c && xclip -selection clipboard -t image/png -o >"$E2E_WORK/copy.png" &&
        report=$(marks_report "$@"); do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "marks at zoom $1 around $2,$3: ${report:-no image/png on the clipboard}"
        sleep 0.1
    done
}

# Ctrl + wheel over the view steps the sample size, stopping at 7 and at 1, and leaves the zoom
# alone; then the pointer goes back to (255, 511).
start_app "$(settings_file hex 1 0115H1)"
point_at 255 511
expect_view 1 255 511
read -r view_x view_y view_width view_height < <(view_region "$E2E_WORK/screen.png")
ctrl_wheel() {
    xdotool mousemove $((view_x + view_width / 2)) $((view_y + view_height / 2)) \
        keydown ctrl click --repeat "$2" "$1" keyup ctrl mousemove 255 511
    wait_for pointer_is 255 511 || fail "the pointer is at $(pointer_location), expected 255 511"
}
# button, notches, the sample size then
for row in "4 1 3" "4 1 5" "4 3 7" "5 1 5" "5 3 1" "4 2 5"; do
    read -r button notches size <<<"$row"
    ctrl_wheel "$button" "$notches"
    expect_copied "$(expected_colour hex "$size" 255 511)" "after Ctrl+wheel $button ×$notches, sample $size"
done
expect_marks 1 255 511 5
close_app
expect_stored hex 5 "after Ctrl+wheel"

# Measuring at zoom 4 with the 7×7 square: the anchor is the pointer's pixel at Ctrl+M; the
# caption then reads the offset and distance from it, wherever the pointer goes, by mouse or by
# the arrow keys (Shift: 10 pixels), in UTF-8 in both title properties. The copied picture keeps
# neither ring.
start_app "$(settings_file hex 7 0145H1)"
point_at 613 441
press ctrl+m
expect_title "X:613 Y:441  $DELTA 0,0  0.0  0.0$DEGREE" "Ctrl+M"
for property in WM_NAME _NET_WM_NAME; do
    xprop -id "$APP_WINDOW" "$property" | grep -q "^$property(UTF8_STRING) = " ||
        fail "the caption is not UTF-8 in $property: $(xprop -id "$APP_WINDOW" "$property")"
done
measured_title() {
    awk -v x="$1" -v y="$2" -v d="$DELTA" -v deg="$DEGREE" 'BEGIN {
        dx = x - 613; dy = y - 441
        # Counter-clockwise from +x as the eye sees it: screen y points down. 0 and -0 become 360, which
        # reads 0.0 like a hair below 360.
        a = atan2(-dy, dx) * 45 / atan2(1, 1); if (a <= 0) a += 360
        angle = sprintf("%.1f", a); if (angle == "360.0") angle = "0.0"
        printf "X:%d Y:%d  %s %d,%d  %.1f  %s%s\n", x, y, d, dx, dy, sqrt(dx * dx + dy * dy), angle, deg
    }'
}
# how the pointer moves, where it is then
moves=(
    "mousemove 619 436|619 436"
    "mousemove 644 429|644 429"
    "key Right|645 429"
    "key shift+Down|645 439"
    "key shift+Left Up|635 438"
    "mousemove 0 0|0 0"
    "mousemove 1023 767|1023 767"
    "mousemove 613 441|613 441"
)
for move in "${moves[@]}"; do
    IFS='|' read -r how where <<<"$move"
    read -r x y <<<"$where"
    case $how in
    mousemove*) xdotool $how ;;
    key*) press ${how#key } ;;
    esac
    wait_for pointer_is "$x" "$y" || fail "after $how the pointer is at $(pointer_location), expected $x $y"
    expect_title "$(measured_title "$x" "$y")" "measuring, after $how"
    if [ "$where" = "619 436" ]; then
        expect_marks 4 619 436 7 613 441
    fi
done
press ctrl+m
expect_title "X:613 Y:441" "Ctrl+M again"
point_at 640 450
close_app

# Values the program does not know read as the default and are written back as it; the other key
# keeps its own value.
# stored ColorFormat|SampleSize|the format and size then
bad_rows=(
    "float|4|float 1"
    "cmyk|5|rgb 5"
    "hex|abc|hex 1"
    $'\t|\t|rgb 1'
)
for row in "${bad_rows[@]}"; do
    IFS='|' read -r stored_format stored_size effective <<<"$row"
    read -r format size <<<"$effective"
    start_app "$(settings_file "$stored_format" "$stored_size" 0115H1)"
    point_at 255 511
    expect_copied_at "$format" "$size" 255 511
    close_app
    expect_stored "$format" "$size" "stored as ColorFormat=$stored_format SampleSize=$stored_size"
done

# The colour history: the file's list, cleaned, then a copy on top of it; View ▸ History copies a
# colour again, and File ▸ Export Colors saves the list as the type the name says while the caption
# goes on following the pointer.
start_app "$(settings_file hex 1 0115H1)"$'\n[History]\nColors=#1ea03c,junk,#1EA03C,#FFFFFF\n'
point_at 613 441
expect_copied_at hex 1 613 441
newest=$(expected_colour hex 1 613 441)
# View (Alt+V), History (up from the first item: Hide Menu, Hide Border, History), the third colour:
# white.
press alt+v
xdotool key Up Up Up Right Down Down Return
timeout=5 wait_for clipboard_is "#FFFFFF" || fail "View > History's third item copied '$(copied_text)', not #FFFFFF"
export_dialog() { windows_titled 'Export Colors'; }
no_export_dialog() { ! export_dialog; }
press alt+f e
wait_for export_dialog || fail "File > Export Colors opened no window titled Export Colors"
dialog=$(export_dialog | head -n 1)
wait_for has_keyboard "$dialog" || fail "the export dialog did not get the keyboard focus"
for x in 301 302; do
    xdotool mousemove "$x" 700
    wait_for title_is "X:$x Y:700" || fail "with the export dialog open, the title is '$(window_title)'"
done
xdotool type "$E2E_WORK/palette.json"
xdotool key Return
wait_for no_export_dialog || fail "the export dialog stayed open after Enter"
wait_for test -s "$E2E_WORK/palette.json" || fail "nothing was exported to $E2E_WORK/palette.json"
[ "$(cat "$E2E_WORK/palette.json")" = "[\"#FFFFFF\", \"$newest\", \"#1EA03C\"]" ] ||
    fail "exported $(cat "$E2E_WORK/palette.json"), expected #FFFFFF, $newest and #1EA03C"
close_app
grep -qx "Colors=#FFFFFF,$newest,#1EA03C" "$APP_DIR/vistrel.ini" ||
    fail "the history was not written back clean: $(cat "$APP_DIR/vistrel.ini")"
