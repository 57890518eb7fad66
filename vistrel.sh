#!/usr/bin/env bash
# Sets up, builds and runs Vistrel on Debian 12.
#   ./vistrel.sh run     install what is missing, build, start the magnifier
#   ./vistrel.sh test    install what is missing, build, run every test (then again under ASan+UBSan)
#   ./vistrel.sh bench   install what is missing, build, run the benchmarks (under private Xvfbs)
#   ./vistrel.sh fuzz SECONDS   build the fuzz targets with clang and libFuzzer, run them that long
#   ./vistrel.sh soak MINUTES   build, run the program that long under random use, watch memory
#   ./vistrel.sh package install what is missing, build, make the Debian package vistrel_<version>_<arch>.deb here
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"
jobs=${JOBS:-2}

build_packages=(cmake make g++ pkg-config qt6-base-dev qt6-svg-dev qt6-qpa-plugins libxcb1-dev libxcb-shm0-dev
                libxcb-randr0-dev libxcb-damage0-dev libpipewire-0.3-dev libgtest-dev libgmock-dev libbenchmark-dev)
package_packages=(dpkg-dev file)
# A headless GNOME Wayland session for the Wayland tests: mutter with XWayland, PipeWire, the portal.
wayland_packages=(mutter xwayland pipewire pipewire-bin wireplumber xdg-desktop-portal xdg-desktop-portal-gnome
                  dbus dbus-bin dbus-daemon libglib2.0-bin qt6-wayland fuse3)
test_packages=(xvfb openbox xdotool x11-utils xclip imagemagick libxcb-xtest0-dev clang-format-15
               desktop-file-utils appstream man-db "${package_packages[@]}" "${wayland_packages[@]}")
fuzz_packages=(clang libclang-rt-dev)

install_missing() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "vistrel: installing ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

configure_and_build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" -j"$jobs"
}

run_tests() {
    local dir=$1
    (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 300)
}

case "${1:-}" in
run)
    install_missing "${build_packages[@]}"
    configure_and_build build -DVISTREL_BENCHMARKS=OFF
    if [ -z "${DISPLAY:-}" ]; then
        echo "no X display: set DISPLAY or run under xvfb-run" >&2
        exit 1
    fi
    exec ./build/vistrel
    ;;
test)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    configure_and_build build -DVISTREL_WERROR=ON
    run_tests build
    configure_and_build build-asan -DVISTREL_WERROR=ON -DVISTREL_SANITIZE=ON -DVISTREL_BENCHMARKS=OFF
    # Leaks at exit in Qt's and the system's libraries are suppressed by name, never ours.
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0" \
        UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan
    # The model and the Windows display backend, cross-built and run under Wine.
    tests/windows/run.sh build-windows
    ;;
bench)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    configure_and_build build
    ./build/bench/bench_magnify
    ./build/bench/bench_capture
    # The whole program as a user runs it, from a Release build of its own, beside xzoom.
    cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVISTREL_BENCHMARKS=OFF >/dev/null
    cmake --build build-release -j"$jobs" --target vistrel
    bash bench/whole_program.sh build-release/vistrel build/bench
    ;;
fuzz)
    seconds=${2:?usage: $0 fuzz SECONDS}
    install_missing "${build_packages[@]}" "${fuzz_packages[@]}"
    configure_and_build build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DVISTREL_FUZZ=ON
    # New inputs go to the build directory's corpus; the seeds in fuzz/corpus stay as they are.
    mkdir -p build-fuzz/corpus
    ./build-fuzz/fuzz/ini_fuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
        -artifact_prefix=build-fuzz/ build-fuzz/corpus fuzz/corpus
    ;;
soak)
    minutes=${2:?usage: $0 soak MINUTES}
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    configure_and_build build -DVISTREL_WERROR=ON
    VISTREL_EXE="$here/build/vistrel" bash tests/soak/soak.sh "$minutes"
    ;;
package)
    install_missing "${build_packages[@]}" "${package_packages[@]}"
    configure_and_build build -DVISTREL_BENCHMARKS=OFF
    rm -rf build/package
    (cd build && cpack -B package)
    mv build/package/vistrel_*.deb .
    ls vistrel_*.deb
    ;;
*)
    echo "usage: $0 run|test|bench|package|fuzz SECONDS|soak MINUTES" >&2
    exit 2
    ;;
esac
