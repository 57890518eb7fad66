#!/usr/bin/env bash
# Runs a command of vistrel.sh inside a minimal Debian 13 system, as a new user's machine would have it.
#   scripts/debian13.sh test      ./vistrel.sh test in there
#   scripts/debian13.sh run       ./vistrel.sh run in there, on this machine's $DISPLAY
#   scripts/debian13.sh shell     a shell in the copy of the project in there
# The system is made once with debootstrap (--variant=minbase) from this machine's own Debian apt
# sources, and kept in $VISTREL_DEBIAN13 (~/.cache/vistrel/debian13): what vistrel.sh installs in it
# and its build directories stay for the next run. Delete the folder to start from nothing. Needs root.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
root=${VISTREL_DEBIAN13:-$HOME/.cache/vistrel/debian13}
release=trixie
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
    install_missing --quiet debian13 debootstrap debian-archive-keyring
    local sources mirror host_codename
    sources=$(host_debian_sources)
    if [ -z "$sources" ]; then
        as_root apt-get -qq update
        sources=$(host_debian_sources)
    fi
    host_codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    mirror=$(awk -v c="$host_codename" '$2 == c { print $1; exit }' <<<"$sources")
    if [ -z "$mirror" ]; then
        echo "debian13: this machine's apt sources name no Debian mirror for $host_codename" >&2
        exit 1
    fi
    echo "debian13: making a minimal Debian 13 system in $root from $mirror"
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
# the build directories of earlier runs.
copy=$root/root/vistrel
mkdir -p "$copy"
find "$copy" -mindepth 1 -maxdepth 1 ! -name 'build*' -exec rm -rf {} +
(cd "$here" && git ls-files -z --cached --others --exclude-standard |
    tar -c --null --ignore-failed-read -T - -f - 2>/dev/null) | tar -x -C "$copy"
cp /etc/resolv.conf "$root/etc/resolv.conf"

case "${1:-}" in
test | run) command=(./vistrel.sh "$1") ;;
shell) command=(bash -l) ;;
*)
    echo "usage: $0 test|run|shell" >&2
    exit 2
    ;;
esac

# The mounts live in a mount namespace of their own: they go when the command ends, however it ends.
# /tmp/.X11-unix comes along so that `run` can show the magnifier on this machine's display.
exec unshare --mount --propagation private -- bash -c '
    root=$1
    shift
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    mkdir -p "$root/tmp/.X11-unix"
    [ -d /tmp/.X11-unix ] && mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
    exec chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 TERM="${TERM:-dumb}" DISPLAY="${DISPLAY:-}" CI="${CI:-}" JOBS="${JOBS:-2}" \
        bash -c "cd /root/vistrel && exec \"\$@\"" bash "$@"
' bash "$root" "${command[@]}"
