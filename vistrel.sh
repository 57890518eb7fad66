#!/usr/bin/env bash
# Sets up, builds and runs Vistrel on Debian 12.
#   ./vistrel.sh run     install what is missing, build, start the magnifier
#   ./vistrel.sh test    install what is missing, build, run every test (then again under ASan+UBSan)
#   ./vistrel.sh bench   install what is missing, build, run the benchmarks (under private Xvfbs)
#   ./vistrel.sh fuzz SECONDS   build the fuzz targets with clang and libFuzzer, run them that long
#   ./vistrel.sh soak MINUTES   build, run the program that long under random use, watch memory
#   ./vistrel.sh package install what is missing, build, make the Debian package vistrel_<version>_<arch>.deb here
#   ./vistrel.sh windows install what is missing, build Qt for Windows once (about 40 minutes, kept in
#                        ~/.cache/vistrel), cross-build vistrel.exe, test it under Wine, make
#                        vistrel-<version>-windows-x64.zip here
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"
jobs=${JOBS:-2}

build_packages=(cmake make g++ pkg-config qt6-base-dev qt6-svg-dev qt6-qpa-plugins libxcb1-dev libxcb-shm0-dev
                libxcb-randr0-dev libxcb-damage0-dev libpipewire-0.3-dev libgtest-dev libgmock-dev libbenchmark-dev
                libwayland-dev wayland-protocols)
package_packages=(dpkg-dev file)
# A headless GNOME Wayland session for the Wayland tests: mutter with XWayland, PipeWire, the portal.
wayland_packages=(mutter xwayland pipewire pipewire-bin wireplumber xdg-desktop-portal xdg-desktop-portal-gnome
                  dbus dbus-bin dbus-daemon libglib2.0-bin qt6-wayland fuse3)
# The KDE table adds a headless KWin session with its XWayland and the portal's KDE backend.
test_packages=(xvfb openbox xdotool x11-utils x11-xserver-utils x11-xkb-utils xclip imagemagick libxcb-xtest0-dev clang-format-15
               desktop-file-utils appstream man-db "${package_packages[@]}" "${wayland_packages[@]}"
               kwin-wayland xdg-desktop-portal-kde qtwayland5)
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

# Cross-builds vistrel.exe, one static executable, against the Qt for Windows in the cache, and
# runs its table under Wine.
build_and_test_windows_program() {
    local qt
    qt=$(windows/build-qt.sh --prefix)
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
    configure_and_build build -DVISTREL_BENCHMARKS=OFF
    if [ -z "${DISPLAY:-}" ]; then
        echo "no X display: set DISPLAY or run under xvfb-run" >&2
        exit 1
    fi
    exec ./build/vistrel
    ;;
test)
    install_missing vistrel "${build_packages[@]}" "${test_packages[@]}"
    configure_and_build build -DVISTREL_WERROR=ON
    run_tests build
    configure_and_build build-asan -DVISTREL_WERROR=ON -DVISTREL_SANITIZE=ON -DVISTREL_BENCHMARKS=OFF
    # Leaks at exit in Qt's and the system's libraries are suppressed by name, never ours.
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0" \
        UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan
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
    windows/build-qt.sh
    build_and_test_windows_program
    version=$(sed -n 's/^project(vistrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
    rm -rf build-windows-exe/zip
    mkdir -p build-windows-exe/zip
    cp build-windows-exe/vistrel.exe build-windows-exe/zip/
    # For Notepad, which older Windows versions open it with: CRLF line breaks.
    sed 's/$/\r/' windows/README.txt >build-windows-exe/zip/README.txt
    # Qt is linked in under the LGPLv3, which is the GPLv3 with extra permissions: both texts go along.
    sed 's/$/\r/' /usr/share/common-licenses/LGPL-3 >build-windows-exe/zip/Qt-LGPL-3.txt
    sed 's/$/\r/' /usr/share/common-licenses/GPL-3 >build-windows-exe/zip/Qt-GPL-3.txt
    zip=vistrel-$version-windows-x64.zip
    rm -f "$zip"
    (cd build-windows-exe/zip &&
        cmake -E tar cf "$here/$zip" --format=zip vistrel.exe README.txt Qt-LGPL-3.txt Qt-GPL-3.txt)
    ls "$zip"
    ;;
bench)
    install_missing vistrel "${build_packages[@]}" "${test_packages[@]}"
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
    configure_and_build build -DVISTREL_WERROR=ON
    VISTREL_EXE="$here/build/vistrel" bash tests/soak/soak.sh "$minutes"
    ;;
package)
    install_missing vistrel "${build_packages[@]}" "${package_packages[@]}"
    configure_and_build build -DVISTREL_BENCHMARKS=OFF
    rm -rf build/package
    (cd build && cpack -B package)
    mv build/package/vistrel_*.deb .
    ls vistrel_*.deb
    ;;
*)
    echo "usage: $0 run|test|bench|package|windows|fuzz SECONDS|soak MINUTES" >&2
    exit 2
    ;;
esac
