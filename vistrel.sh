#!/usr/bin/env bash
# Sets up, builds and runs Vistrel on Debian 12.
#   ./vistrel.sh run     install what is missing, build, start the magnifier
#   ./vistrel.sh test    install what is missing, build, run every test (then again under ASan+UBSan)
#   ./vistrel.sh bench   install what is missing, build, run the benchmarks (under a private Xvfb)
#   ./vistrel.sh package install what is missing, build, make the Debian package vistrel_<version>_<arch>.deb here
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"
jobs=${JOBS:-2}

build_packages=(cmake make g++ pkg-config qt6-base-dev qt6-svg-dev qt6-qpa-plugins libxcb1-dev libxcb-shm0-dev
                libgtest-dev libgmock-dev libbenchmark-dev)
package_packages=(dpkg-dev file)
test_packages=(xvfb openbox xdotool x11-utils xclip imagemagick libxcb-xtest0-dev clang-format-15
               desktop-file-utils appstream man-db "${package_packages[@]}")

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
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan
    ;;
bench)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    configure_and_build build
    ./build/bench/bench_magnify
    ./build/bench/bench_capture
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
    echo "usage: $0 run|test|bench|package" >&2
    exit 2
    ;;
esac
