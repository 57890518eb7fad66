#!/usr/bin/env bash
# Cross-builds the model and the Windows display backend with mingw-w64 and runs their tests under
# 64-bit Wine on a private Xvfb. Installs what is missing (as root, or through sudo).
#   tests/windows/run.sh [BUILD_DIR]     (default: build-windows beside the sources)
# Quiet unless something fails: the build's and Wine's output go to log files in BUILD_DIR.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${1:-$root/build-windows}")
jobs=${JOBS:-2}
# wine64 only: the 32-bit wine32 package breaks the 64-bit loader when installed beside it.
packages=(cmake make g++-mingw-w64-x86-64-posix wine wine64 xvfb googletest)

source "$root/scripts/install_missing.sh"
install_missing --quiet "windows tests" "${packages[@]}"

mkdir -p "$build"
log=$build/run.log
: >"$log"
# Each stage's start goes to the log with the seconds since the run began.
stage() { echo "== $SECONDS s: $1" >>"$log"; }
fail() {
    echo "windows tests: $1 failed; the end of $log:" >&2
    tail -n 60 "$log" >&2
    exit 1
}

# Wine writes menus and caches under the home folder: a private one keeps the user's untouched.
export HOME=$build/home XDG_CONFIG_HOME=$build/home/.config XDG_DATA_HOME=$build/home/.local/share \
    XDG_CACHE_HOME=$build/home/.cache
mkdir -p "$HOME"
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko: the tests need neither, and Wine would try to fetch them.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

xvfb_pid=
cleanup() {
    wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    return 0
}
trap cleanup EXIT

stage "Xvfb"
# Wine's desktop is this server's screen. -displayfd picks a free display number.
rm -f "$build/display"
Xvfb -displayfd 3 -screen 0 320x240x24 -nolisten tcp -noreset 3>"$build/display" 2>>"$log" &
xvfb_pid=$!
for _ in $(seq 300); do
    [ -s "$build/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "starting Xvfb"
    sleep 0.1
done
number=$(cat "$build/display")
[ -n "$number" ] || fail "starting Xvfb"
export DISPLAY=":$number"

stage "Wine prefix"
if [ ! -f "$WINEPREFIX/.vistrel-ready" ]; then
    rm -rf "$WINEPREFIX"
    wine wineboot --init >>"$log" 2>&1 || fail "making the Wine prefix"
    # A crash must end the program at once rather than open a dialog that waits for a person.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >>"$log" 2>&1 ||
        fail "turning Wine's crash dialog off"
    wineserver -w
    touch "$WINEPREFIX/.vistrel-ready"
fi
stage "Wine server"
# One Wine server for the whole run, started with its services by a first program, so that each
# test program starts quickly.
wineserver -p 2>>"$log" || fail "starting the Wine server (is another run using $build?)"
wine cmd /c exit >>"$log" 2>&1 || fail "starting Wine"

stage "build"
cmake -S "$root/windows" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    >>"$log" 2>&1 || fail "configuring"
cmake --build "$build" -j"$jobs" >>"$log" 2>&1 || fail "building"
stage "tests"
(cd "$build" && ctest --output-on-failure --timeout 300)
