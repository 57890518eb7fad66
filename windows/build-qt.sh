#!/usr/bin/env bash
# Builds a static Qt for Windows (Core, Gui, Widgets and the Windows platform plugin) from Debian's
# own qtbase source with mingw-w64, once, into a cache folder outside the checkout, and prints its
# prefix as the last line. Installs what is missing (as root, or through sudo).
#   windows/build-qt.sh            build unless the cache has it, then print the prefix
#   windows/build-qt.sh --prefix   print the prefix only
#   windows/build-qt.sh --ready    exit 0 when the cache has a completed install, 1 otherwise
# The cache is ${XDG_CACHE_HOME:-~/.cache}/vistrel (VISTREL_CACHE overrides it). Its folder is named by
# the qtbase version, the compiler version and a hash of the configure line and the patches, so a
# change to any of them builds a new one. The install is not relocatable: it stays where it is built.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${JOBS:-2}
cache=${VISTREL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vistrel}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
patches=("$root"/windows/qt-patches/*.patch)
# qtbase-dev gives the host tools (moc, rcc, uic) and the CMake files the cross build uses; the source
# must be the same version. dpkg-dev unpacks the source and applies Debian's patches.
packages=(cmake ninja-build g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools dpkg-dev patch
          perl xz-utils)

package_version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || true; }

# Everything but the install prefix: the prefix is named by a hash of these.
configure_args=(
    -G Ninja
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=OFF
    -DQT_HOST_PATH=/usr
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DQT_BUILD_BENCHMARKS=OFF
    -DINPUT_opengl=no
    -DFEATURE_dbus=OFF
    -DFEATURE_icu=OFF
    -DFEATURE_network=OFF
    -DFEATURE_sql=OFF
    -DFEATURE_xml=OFF
    -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF
    -DFEATURE_testlib=OFF
    -DFEATURE_vulkan=OFF
    -DFEATURE_direct2d=OFF
    -DFEATURE_zstd=OFF
    -DFEATURE_jpeg=OFF
    -DFEATURE_gif=OFF
    -DFEATURE_system_zlib=OFF
    -DFEATURE_system_png=OFF
    -DFEATURE_system_freetype=OFF
    -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_doubleconversion=OFF
)

qt_version=$(package_version qt6-base-dev)
compiler_version=$(package_version g++-mingw-w64-x86-64-posix)
prefix_of() {
    local hash
    hash=$({
        printf '%s\n' "$qt_version" "$compiler_version" "${configure_args[@]}"
        cat "$toolchain" "${patches[@]}"
    } | sha256sum | cut -c1-12)
    echo "$cache/qt-${qt_version}-gcc-${compiler_version%%-*}-$hash"
}

case "${1:-}" in
--prefix)
    prefix_of
    exit 0
    ;;
--ready)
    [ -n "$qt_version" ] && [ -n "$compiler_version" ] && [ -f "$(prefix_of)/.vistrel-complete" ]
    exit
    ;;
"") ;;
*)
    echo "usage: $0 [--prefix|--ready]" >&2
    exit 2
    ;;
esac

source "$root/scripts/install_missing.sh"
install_missing --quiet "Qt for Windows" "${packages[@]}"
# The versions name the cache folder: read again, now that the packages are there.
qt_version=$(package_version qt6-base-dev)
compiler_version=$(package_version g++-mingw-w64-x86-64-posix)

prefix=$(prefix_of)
stamp=$prefix/.vistrel-complete
if [ -f "$stamp" ]; then
    echo "$prefix"
    exit 0
fi

mkdir -p "$cache"
# One build per prefix at a time: a second run waits for the first and then finds it done.
exec 9>"$prefix.lock"
if ! flock -n 9; then
    echo "Qt for Windows: another run is building $prefix, waiting for it"
    flock 9
    if [ -f "$stamp" ]; then
        echo "$prefix"
        exit 0
    fi
fi

work=$prefix.build
log=$work/build.log
mkdir -p "$work"
echo "Qt for Windows: building it once from Debian's qtbase $qt_version into $prefix"
echo "Qt for Windows: this takes about 60 CPU-minutes (about 40 minutes on two idle cores); later runs reuse it. Log: $log"
fail() {
    echo "Qt for Windows: $1 failed; the end of $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
}

source_dir=$work/qtbase
if [ ! -f "$source_dir/.vistrel-patched" ]; then
    if ! apt-cache showsrc qt6-base 2>/dev/null | grep -qx "Version: $qt_version"; then
        echo "Qt for Windows: adding Debian's source archive to apt (deb-src)"
        . /etc/os-release
        printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" \
            "Suites: $VERSION_CODENAME $VERSION_CODENAME-updates" "Components: main" \
            "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
            as_root tee /etc/apt/sources.list.d/vistrel-deb-src.sources >/dev/null
        as_root apt-get -o DPkg::Lock::Timeout=600 -qq update
    fi
    rm -rf "$work/source" "$source_dir"
    mkdir -p "$work/source"
    # apt checks the files against the archive's signed index; dpkg-source applies Debian's series.
    (cd "$work/source" && apt-get -qq source "qt6-base=$qt_version") >>"$log" 2>&1 ||
        fail "fetching the qtbase source"
    mv "$work"/source/qt6-base-*/ "$source_dir"
    rm -rf "$work/source"
    diff <(grep -v -e '^#' -e '^[[:space:]]*$' "$source_dir/debian/patches/series") \
        "$source_dir/.pc/applied-patches" >>"$log" 2>&1 || fail "applying Debian's patches"
    for patch in "${patches[@]}"; do
        patch -d "$source_dir" -p1 --forward <"$patch" >>"$log" 2>&1 || fail "applying $(basename "$patch")"
    done
    touch "$source_dir/.vistrel-patched"
fi

build=$work/build
if [ ! -f "$build/build.ninja" ]; then
    echo "Qt for Windows: configuring ($SECONDS s)"
    cmake -S "$source_dir" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
        "${configure_args[@]}" >>"$log" 2>&1 || {
        rm -f "$build/build.ninja"
        fail "configuring"
    }
fi

# Progress every tenth of the way; every line goes to the log.
echo "Qt for Windows: compiling ($SECONDS s)"
next=10
while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    if [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]] && ((BASH_REMATCH[1] * 100 / BASH_REMATCH[2] >= next)); then
        percent=$((BASH_REMATCH[1] * 100 / BASH_REMATCH[2]))
        echo "Qt for Windows: $percent% ($SECONDS s)"
        next=$((percent / 10 * 10 + 10))
    fi
done < <(NINJA_STATUS='[%f/%t] ' nice -n 19 ninja -C "$build" -j"$jobs" 2>&1; echo "ninja exit $?")
tail -n 1 "$log" | grep -qx "ninja exit 0" || fail "compiling"

echo "Qt for Windows: installing ($SECONDS s)"
rm -rf "$prefix"
cmake --install "$build" >>"$log" 2>&1 || fail "installing"
touch "$stamp"
rm -rf "$work"
echo "Qt for Windows: ready in $SECONDS s"
echo "$prefix"
