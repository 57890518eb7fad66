#!/usr/bin/env bash
# Sets up, builds and runs Vistrel on Debian 12 or 13.
#   ./vistrel.sh run     install what is missing, build, start the magnifier
#   ./vistrel.sh test    install what is missing, build, run every test (then again under ASan+UBSan, then
#                        the Windows tests under Wine)
#   ./vistrel.sh bench   install what is missing, build, run the benchmarks (under private Xvfbs)
#   ./vistrel.sh fuzz SECONDS   build the fuzz targets with clang and libFuzzer, run them that long
#   ./vistrel.sh soak MINUTES   build, run the program that long under random use, watch memory
#   ./vistrel.sh package install what is missing, build, make the Debian package vistrel_<version>_<arch>.deb here
#                        and check it with lintian
#   ./vistrel.sh install-with-recommends   install what run and test need with the packages they
#                        recommend, as a desktop machine has them (scripts/debian_system.sh --recommends)
#   ./vistrel.sh windows install what is missing, build Qt for Windows once (about 40 minutes, kept in
#                        ~/.cache/vistrel), cross-build vistrel.exe, test it under Wine, make
#                        vistrel-<version>-windows-x64.zip here (in a git checkout); with
#                        VISTREL_QT_PREFIX=DIR, against the static Qt for Windows installed in DIR
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"
jobs=${JOBS:-2}

# The program itself, and a font for its menu and panel (a minimal system has none).
build_packages=(cmake make g++ pkg-config qt6-base-dev qt6-svg-dev qt6-qpa-plugins libxcb1-dev libxcb-shm0-dev
                libxcb-randr0-dev libxcb-damage0-dev libpipewire-0.3-dev libwayland-dev wayland-protocols
                fonts-dejavu-core)
package_packages=(dpkg-dev file lintian)
# A headless GNOME Wayland session for the Wayland tests: mutter with XWayland, PipeWire, the portal.
wayland_packages=(mutter xwayland pipewire pipewire-bin wireplumber xdg-desktop-portal xdg-desktop-portal-gnome
                  dbus dbus-bin dbus-daemon libglib2.0-bin qt6-wayland fuse3)
# The KDE table adds a headless KWin session with its XWayland and the portal's KDE backend.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev xvfb openbox xdotool x11-utils x11-xserver-utils x11-xkb-utils
               xclip imagemagick libxcb-xtest0-dev desktop-file-utils appstream man-db "${package_packages[@]}"
               "${wayland_packages[@]}"
               kwin-wayland xdg-desktop-portal-kde qtwayland5)
# The format check uses the clang-format of Debian 12, which every machine formats alike with; other
# releases build and test without it.
if [ "$(. /etc/os-release && echo "${VERSION_ID:-}")" = 12 ]; then
    test_packages+=(clang-format-15)
fi
fuzz_packages=(clang libclang-rt-dev)
# windows/build-qt.sh and tests/windows/run.sh install their own; these are for the program's table.
windows_packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 xvfb openbox xdotool x11-utils xclip
                  imagemagick)

source scripts/install_missing.sh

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

# Cross-builds vistrel.exe, one static executable, against the Qt for Windows in the cache (or the
# one in VISTREL_QT_PREFIX, a changed Qt of the user's own), and runs its table under Wine.
build_and_test_windows_program() {
    local qt=${VISTREL_QT_PREFIX:-}
    [ -n "$qt" ] || qt=$(windows/build-qt.sh --prefix)
    cmake -S . -B build-windows-exe -G Ninja -DCMAKE_BUILD_TYPE=Release -DVISTREL_WERROR=ON \
        -DVISTREL_BENCHMARKS=OFF -DCMAKE_PREFIX_PATH="$qt" \
        -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" >/dev/null
    cmake --build build-windows-exe -j"$jobs"
    VISTREL_EXE="$here/build-windows-exe/vistrel.exe" WINEPREFIX="$here/build-windows-exe/wineprefix" \
        bash tests/windows/e2e.sh
    echo "windows: vistrel.exe passed its table under Wine"
}

case "${1:-}" in
run)
    install_missing vistrel "${build_packages[@]}"
    configure_and_build build -DVISTREL_TESTS=OFF -DVISTREL_BENCHMARKS=OFF
    if [ -z "${DISPLAY:-}" ]; then
        echo "no X display: set DISPLAY or run under xvfb-run" >&2
        exit 1
    fi
    exec ./build/vistrel
    ;;
test)
    install_missing vistrel "${build_packages[@]}" "${test_packages[@]}"
    configure_and_build build -DVISTREL_WERROR=ON -DVISTREL_TESTS=ON -DVISTREL_BENCHMARKS=ON
    run_tests build
    # VISTREL_SANITIZERS=0 and VISTREL_WINDOWS_TESTS=0 leave out the second pass and the Windows
    # tests: CI runs them once, on its own machine, and the Debian 13 system without them.
    if [ "${VISTREL_SANITIZERS:-1}" != 0 ]; then
        configure_and_build build-asan -DVISTREL_WERROR=ON -DVISTREL_SANITIZE=ON -DVISTREL_TESTS=ON -DVISTREL_BENCHMARKS=OFF
        # Leaks at exit in Qt's and the system's libraries are suppressed by name, never ours.
        ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0" \
            UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan
    fi
    [ "${VISTREL_WINDOWS_TESTS:-1}" != 0 ] || exit 0
    # The model, the Windows display backend and file operations, cross-built and run under Wine.
    tests/windows/run.sh build-windows
    # The whole Windows program under Wine, once Qt for Windows is in the cache: a machine that
    # built it once keeps checking it.
    if windows/build-qt.sh --ready; then
        install_missing vistrel "${windows_packages[@]}"
        build_and_test_windows_program
    else
        echo "windows: vistrel.exe's table under Wine skipped: Qt for Windows is not built; ./vistrel.sh windows builds it once (about 40 minutes), then this runs it"
    fi
    ;;
windows)
    install_missing vistrel "${windows_packages[@]}"
    [ -n "${VISTREL_QT_PREFIX:-}" ] || windows/build-qt.sh
    build_and_test_windows_program
    # The zip: the program with its source, the licences and what the LGPL asks for the Qt inside
    # (windows/RELINKING.txt). Its source is a git archive: from an unpacked source archive this
    # step rebuilds and tests vistrel.exe only.
    if git rev-parse --git-dir >/dev/null 2>&1; then
        zip=$(windows/make-zip.sh build-windows-exe . | tail -n 1)
        ls -l "$zip"
    else
        echo "windows: build-windows-exe/vistrel.exe is built and tested; the zip is made in a git checkout"
    fi
    ;;
bench)
    install_missing vistrel "${build_packages[@]}" "${test_packages[@]}"
    configure_and_build build -DVISTREL_TESTS=ON -DVISTREL_BENCHMARKS=ON
    ./build/bench/bench_magnify
    ./build/bench/bench_capture
    # The whole program as a user runs it, from a Release build of its own, beside xzoom.
    cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVISTREL_TESTS=OFF -DVISTREL_BENCHMARKS=OFF >/dev/null
    cmake --build build-release -j"$jobs" --target vistrel
    bash bench/whole_program.sh build-release/vistrel build/bench
    ;;
fuzz)
    seconds=${2:?usage: $0 fuzz SECONDS}
    install_missing vistrel "${build_packages[@]}" "${fuzz_packages[@]}"
    configure_and_build build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DVISTREL_FUZZ=ON
    # New inputs go to the build directory's corpus; the seeds in fuzz/corpus stay as they are.
    mkdir -p build-fuzz/corpus
    ./build-fuzz/fuzz/ini_fuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
        -artifact_prefix=build-fuzz/ build-fuzz/corpus fuzz/corpus
    ;;
soak)
    minutes=${2:?usage: $0 soak MINUTES}
    install_missing vistrel "${build_packages[@]}" "${test_packages[@]}"
    configure_and_build build -DVISTREL_WERROR=ON -DVISTREL_TESTS=ON
    VISTREL_EXE="$here/build/vistrel" bash tests/soak/soak.sh "$minutes"
    ;;
install-with-recommends)
    as_root apt-get -o DPkg::Lock::Timeout=600 update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y --install-recommends \
        "${build_packages[@]}" "${test_packages[@]}"
    ;;
package)
    install_missing vistrel "${build_packages[@]}" "${package_packages[@]}"
    configure_and_build build -DVISTREL_TESTS=OFF -DVISTREL_BENCHMARKS=OFF
    rm -rf build/package
    (cd build && cpack -B package)
    mv build/package/vistrel_*.deb .
    ls vistrel_*.deb
    # Debian's own check of the package: no error and no warning.
    # AppStream 1.0 (Debian 13) asks for a home page, which only a packager can give
    # (-DVISTREL_HOMEPAGE=…): without one, lintian's validation of the metadata is left out.
    allowed='^$'
    grep -q '^VISTREL_HOMEPAGE:STRING=.' build/CMakeCache.txt || allowed=' appstream-metadata-validation-failed '
    report=$(lintian vistrel_*.deb 2>&1 || true)
    echo "$report"
    ! grep -E '^[EW]: ' <<<"$report" | grep -Evq "$allowed"
    ;;
*)
    echo "usage: $0 run|test|bench|package|windows|fuzz SECONDS|soak MINUTES|install-with-recommends" >&2
    exit 2
    ;;
esac
