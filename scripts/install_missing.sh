# Sourced by the build, test and bench scripts: installs the Debian packages they need.

# Runs a command as root: directly when we are root, otherwise through sudo.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

# install_missing [--quiet] LABEL PACKAGE...: installs those of the packages that are not installed,
# saying which under LABEL first. --quiet keeps apt-get's own output out of the way. Another apt-get
# holding the package lock is waited for rather than failed on.
install_missing() {
    local quiet=() missing=() package
    if [ "$1" = --quiet ]; then
        quiet=(-qq)
        shift
    fi
    local label=$1
    shift
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "$label: installing ${missing[*]}"
    as_root apt-get -o DPkg::Lock::Timeout=600 "${quiet[@]}" update
    if [ ${#quiet[@]} -gt 0 ]; then
        as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -qq install -y \
            --no-install-recommends "${missing[@]}" >/dev/null
    else
        as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y \
            --no-install-recommends "${missing[@]}"
    fi
}
