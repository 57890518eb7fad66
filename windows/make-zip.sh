#!/usr/bin/env bash
# Makes the Windows zip from a cross-built vistrel.exe: the program and its README, the licences of
# it and of everything linked into it, its own source, and what the LGPL asks for the static Qt
# inside it: where Qt's source comes from, our patches to it and how to build vistrel.exe again
# against a changed Qt (RELINKING.txt).
#   windows/make-zip.sh BUILD_DIR OUTPUT_DIR
# BUILD_DIR is the cross build, with vistrel.exe and its CMakeCache.txt. The zip,
# vistrel-<version>-windows-x64.zip, goes to OUTPUT_DIR; its path is the last line printed.
# The source goes along as a git archive of the tree the executable is built from, so this runs
# in a git checkout.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:?usage: $0 BUILD_DIR OUTPUT_DIR}")
out=$(realpath "${2:?usage: $0 BUILD_DIR OUTPUT_DIR}")

fail() {
    echo "windows zip: $1" >&2
    exit 1
}
[ -f "$build/vistrel.exe" ] || fail "no vistrel.exe in $build"
# The one version, as CMake defined it for this build.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
git -C "$root" rev-parse --git-dir >/dev/null 2>&1 ||
    fail "the zip carries the source as a git archive: make it from a git checkout"
# Qt for Windows is built from the source of the installed host tools' version (windows/build-qt.sh).
package_version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || true; }
qt_version=$(package_version qt6-base-dev)
compiler_version=$(package_version g++-mingw-w64-x86-64-posix)
[ -n "$qt_version" ] && [ -n "$compiler_version" ] || fail "qt6-base-dev and g++-mingw-w64-x86-64-posix must be installed"
# The copyright file of an installed package (its doc folder may be a link to another's).
copyright_of() { [ -f "/usr/share/doc/$1/copyright" ] && echo "/usr/share/doc/$1/copyright" || true; }
qt_copyright=$(copyright_of qt6-base-dev)
runtime_copyright=$(copyright_of mingw-w64-x86-64-dev)
gcc_copyright=$(copyright_of gcc-mingw-w64-base)
[ -n "$qt_copyright" ] && [ -n "$runtime_copyright" ] && [ -n "$gcc_copyright" ] ||
    fail "no copyright file of qt6-base-dev, mingw-w64-x86-64-dev or gcc-mingw-w64-base"

name=vistrel-$version
stage=$build/zip
rm -rf "$stage"
mkdir -p "$stage/qt-patches"
# Texts with CRLF line breaks, for Notepad, which older Windows versions open them with; the
# patches stay as they are, to apply.
crlf() { sed 's/$/\r/' "$1" >"$stage/$2"; }
fill() {
    sed -e "s|@VERSION@|$version|g" -e "s|@QT_VERSION@|$qt_version|g" -e "s|@QT_UPSTREAM@|${qt_version%%+*}|g" \
        -e "s|@COMPILER_VERSION@|$compiler_version|g" -e "s|@NAME@|$name|g" "$1"
}
cp "$build/vistrel.exe" "$stage/"
fill "$root/windows/README.txt" >"$stage/README.in"
crlf "$stage/README.in" README.txt
fill "$root/windows/RELINKING.txt" >"$stage/RELINKING.in"
crlf "$stage/RELINKING.in" RELINKING.txt
rm "$stage/README.in" "$stage/RELINKING.in"
crlf "$root/LICENSE" LICENSE.txt
# Qt is linked in under the LGPLv3, which is the GPLv3 with extra permissions: both texts go along,
# with the copyright and licence of every part of the qtbase source, the libraries it bundles too.
crlf /usr/share/common-licenses/LGPL-3 Qt-LGPL-3.txt
crlf /usr/share/common-licenses/GPL-3 Qt-GPL-3.txt
crlf "$qt_copyright" Qt-copyright.txt
# The mingw-w64 runtime and GCC's run-time libraries are linked in as well.
crlf "$runtime_copyright" MinGW-w64-runtime-copyright.txt
crlf "$gcc_copyright" GCC-runtime-copyright.txt
cp "$root"/windows/qt-patches/*.patch "$stage/qt-patches/"
# The tree as it is, changes not yet committed included, since that is what the executable was
# built from; `git stash create` makes a commit of it and changes nothing else.
tree=$(git -C "$root" stash create)
git -C "$root" archive --format=zip --prefix="$name/" -o "$stage/$name-source.zip" "${tree:-HEAD}"

zip=$out/$name-windows-x64.zip
rm -f "$zip"
(cd "$stage" && cmake -E tar cf "$zip" --format=zip -- *)
echo "$zip"
