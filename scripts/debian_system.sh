#!/usr/bin/env bash
# Runs a command of vistrel.sh inside a minimal Debian system, as a new user's machine has it.
#   scripts/debian_system.sh RELEASE [--recommends] test    ./vistrel.sh test in there
#   scripts/debian_system.sh RELEASE [--recommends] run     ./vistrel.sh run in there, on this $DISPLAY
#   scripts/debian_system.sh RELEASE [--recommends] shell   a shell in the project's copy in there
# RELEASE is a Debian codename: trixie (13) or bookworm (12). The system is made once with debootstrap
# (--variant=minbase) from this machine's own Debian apt sources and kept in ~/.cache/vistrel/RELEASE
# ($VISTREL_SYSTEMS instead of ~/.cache/vistrel): what vistrel.sh installs in it and its build
# directories stay for the next run. Delete the folder to start from nothing. With --recommends, the
# system is a desktop's instead: every package vistrel.sh names comes first with its recommended
# packages (other fonts, Qt's platform themes, gvfs…), as a desktop machine has them. Needs root.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
release=${1:?usage: $0 RELEASE [--recommends] test|run|shell}
shift
recommends=
if [ "${1:-}" = --recommends ]; then
    recommends=yes
    shift
fi
root=${VISTREL_SYSTEMS:-$HOME/.cache/vistrel}/$release${recommends:+-recommends}
source "$here/scripts/install_missing.sh"

# The machine's own Debian sources, one "URI suite" a line, with its release's codename in the suite
# (bookworm, bookworm-updates, bookworm-security…). Other repositories it may list are left out.
host_debian_sources() {
    local host_codename
    host_codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    apt-get indextargets --format '$(REPO_URI) $(CODENAME)' 'Identifier: Packages' |
        awk -v c="$host_codename" '$2 == c || index($2, c "-") == 1' | sort -u
}

make_system() {
    install_missing --quiet debian_system debootstrap debian-archive-keyring
    local sources mirror host_codename
    sources=$(host_debian_sources)
    if [ -z "$sources" ]; then
        as_root apt-get -qq update
        sources=$(host_debian_sources)
    fi
    host_codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    mirror=$(awk -v c="$host_codename" '$2 == c { print $1; exit }' <<<"$sources")
    if [ -z "$mirror" ]; then
        echo "debian_system: this machine's apt sources name no Debian mirror for $host_codename" >&2
        exit 1
    fi
    echo "debian_system: making a minimal Debian $release system in $root from $mirror"
    rm -rf "$root.new"
    mkdir -p "$(dirname "$root")"
    debootstrap --variant=minbase --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
        "$release" "$root.new" "$mirror" >"$root.log" 2>&1 || {
        tail -n 20 "$root.log" >&2
        exit 1
    }
    # The same sources as this machine's, for the new release.
    sed "s/ $host_codename/ $release/" <<<"$sources" |
        awk '{ print "deb " $1 " " $2 " main" }' >"$root.new/etc/apt/sources.list"
    # No documentation or recommended packages, as in a container image; vistrel.sh asks for what it needs.
    printf 'APT::Install-Recommends "false";\n' >"$root.new/etc/apt/apt.conf.d/90minimal"
    mv "$root.new" "$root"
}

[ -x "$root/usr/bin/apt-get" ] || make_system

# The project as it is in this work tree (what git tracks and new files it does not ignore), beside
# the build directories of earlier runs, which any checkout's run takes up where the last one left.
name=vistrel
copy=$root/root/$name
mkdir -p "$copy"
find "$copy" -mindepth 1 -maxdepth 1 ! -name 'build*' -exec rm -rf {} +
(cd "$here" && git ls-files -z --cached --others --exclude-standard |
    tar -c --null --ignore-failed-read -T - -f - 2>/dev/null) | tar -x -C "$copy"
cp /etc/resolv.conf "$root/etc/resolv.conf"

case "${1:-}" in
test | run) command=(./vistrel.sh "$1") ;;
shell) command=(bash -l) ;;
*)
    echo "usage: $0 RELEASE [--recommends] test|run|shell" >&2
    exit 2
    ;;
esac
if [ -n "$recommends" ] && [ "$1" != shell ]; then
    command=(sh -c './vistrel.sh install-with-recommends && exec "$@"' sh "${command[@]}")
fi

# The mounts live in a mount namespace of their own: they go when the command ends, however it ends.
# For `run`, /tmp/.X11-unix comes along so that the magnifier shows on this machine's display; the
# tests start X servers of their own, whose sockets stay inside.
exec unshare --mount --propagation private -- bash -c '
    root=$1 show_here=$2
    shift 2
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    if [ "$show_here" = yes ] && [ -d /tmp/.X11-unix ]; then
        mkdir -p "$root/tmp/.X11-unix"
        mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
    fi
    exec chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 TERM="${TERM:-dumb}" DISPLAY="${DISPLAY:-}" CI="${CI:-}" JOBS="${JOBS:-2}" \
        VISTREL_SANITIZERS="${VISTREL_SANITIZERS:-1}" VISTREL_WINDOWS_TESTS="${VISTREL_WINDOWS_TESTS:-1}" \
        bash -c "cd \"/root/\$0\" && exec \"\$@\"" "$@"
' bash "$root" "$([ "$1" = run ] && echo yes || echo no)" "$name" "${command[@]}"
