#!/usr/bin/env bash
# Installed like a desktop program: `cmake --install` lays out the executable and its data files,
# which pass their validators; the Debian package holds the same files and takes its dependencies
# from the shared libraries; and the installed program, run by a user who cannot write beside it,
# keeps its settings in ~/.config/vistrel and brings them back at the next start.
source "$(dirname "$0")/../e2e/lib.sh"

: "${VISTREL_BUILD_DIR:?}" "${VISTREL_VERSION:?}" "${VISTREL_RELEASE_DATE:?}"
chmod 755 "$E2E_WORK"  # the unprivileged user below runs the program from in here
prefix=$E2E_WORK/prefix
cmake --install "$VISTREL_BUILD_DIR" --prefix "$prefix" >/dev/null

# One desktop entry names the id that the icon and the metadata share.
desktop_files=("$prefix"/share/applications/*.desktop)
[ ${#desktop_files[@]} -eq 1 ] && [ -f "${desktop_files[0]}" ] || fail "not one desktop entry: ${desktop_files[*]}"
id=$(basename "${desktop_files[0]}" .desktop)
[[ "$id" =~ ^[a-z][a-z0-9]*(\.[A-Za-z0-9_-]+){2,}$ ]] || fail "desktop entry id $id is not reverse-DNS"
installed_files="bin/vistrel
share/applications/$id.desktop
share/doc/vistrel/changelog.gz
share/doc/vistrel/copyright
share/icons/hicolor/scalable/apps/$id.svg
share/man/man1/vistrel.1.gz
share/metainfo/$id.metainfo.xml"
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
[ "$actual" = "$installed_files" ] || fail "installed
$actual
expected
$installed_files"
[ -x "$prefix/bin/vistrel" ] || fail "the executable is not executable"

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Exec)" = vistrel ] && [ "$(entry Icon)" = "$id" ] && [ "$(entry Type)" = Application ] ||
    fail "desktop entry does not start vistrel with its icon: $(cat "$desktop")"
[ "$(entry Categories)" = "Graphics;" ] || fail "categories: $(entry Categories)"
for keyword in magnifier zoom colour color "colour picker" eyedropper pixel ruler; do
    [[ ";$(entry Keywords)" == *";$keyword;"* ]] || fail "keyword $keyword missing: $(entry Keywords)"
done
# Clean, hints included.
report=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$report" ] || fail "desktop-file-validate: $report"
grep -q "<id>$id</id>" "$metainfo" && grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metadata does not name $id"
grep -q "<release version=\"$VISTREL_VERSION\" date=\"$VISTREL_RELEASE_DATE\"" "$metainfo" ||
    fail "the metadata has no release $VISTREL_VERSION of $VISTREL_RELEASE_DATE"
grep -q "<project_license>GPL-3.0-or-later</project_license>" "$metainfo" || fail "the metadata states no licence"
for keyword in magnifier zoom "colour picker" eyedropper pixel ruler; do
    grep -q "<keyword>$keyword</keyword>" "$metainfo" || fail "the metadata lacks the keyword $keyword"
done
# Without the network: the validator would otherwise fetch the screenshots from where they are
# published. No warning, but for a home page the packager did not give, which AppStream 1.0 asks
# for (0.16 does not).
report=$(appstreamcli validate --no-net "$metainfo" 2>&1) || true
if grep -q '<url type="homepage">' "$metainfo"; then
    problems=$(grep -E '^[EW]: ' <<<"$report" || true)
else
    problems=$(grep -E '^[EW]: ' <<<"$report" | grep -v ' url-homepage-missing' || true)
fi
[ -z "$problems" ] && grep -q 'Validation was successful\|url-homepage-missing' <<<"$report" ||
    fail "appstreamcli validate: $report"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$id.svg" || fail "the icon is no SVG drawing"

man_page=$prefix/share/man/man1/vistrel.1.gz
report=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$man_page" 2>&1 >"$E2E_WORK/man.txt") && [ -z "$report" ] ||
    fail "man page: $report"
lexgrog "$man_page" >/dev/null || fail "the man page has no NAME line that whatis can read"
for text in "Ctrl+F1" "Alt+F4" "vistrel.ini" "XDG_CONFIG_HOME" "--help" "--version" "Vistrel $VISTREL_VERSION" \
    "$VISTREL_RELEASE_DATE" "GNU General Public License"; do
    grep -qF -- "$text" "$E2E_WORK/man.txt" || fail "the man page does not mention $text"
done
[[ "$("$prefix/bin/vistrel" --version | head -n 1)" == "Vistrel $VISTREL_VERSION"* ]] || fail "installed --version"

# Debian's copyright file in its machine-readable format, and the release's changelog.
copyright=$prefix/share/doc/vistrel/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' &&
    grep -qx 'License: GPL-3+' "$copyright" || fail "copyright file: $(cat "$copyright")"
changelog=$(zcat "$prefix/share/doc/vistrel/changelog.gz")
[[ "$(head -n 1 <<<"$changelog")" == "vistrel ($VISTREL_VERSION) unstable; urgency=medium" ]] &&
    grep -q '^  \* ' <<<"$changelog" || fail "changelog: $changelog"

# The package: the same files under /usr, and dependencies on the libraries the program links.
cpack --config "$VISTREL_BUILD_DIR/CPackConfig.cmake" -B "$E2E_WORK/package" >"$E2E_WORK/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$E2E_WORK/cpack.log")"
deb=$E2E_WORK/package/vistrel_${VISTREL_VERSION}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb: $(ls "$E2E_WORK/package")"
[ "$(dpkg-deb --field "$deb" Package Version)" = "Package: vistrel
Version: $VISTREL_VERSION" ] || fail "package fields: $(dpkg-deb --field "$deb" Package Version)"
depends=$(dpkg-deb --field "$deb" Depends)
# Debian 13 renamed some libraries for its 64-bit time (libqt6core6t64).
for library in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libxcb1 libxcb-shm0; do
    [[ ", $depends," =~ ,\ $library(t64)?[\ ,] ]] || fail "the package does not depend on $library: $depends"
done
packaged=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort)
[ "$packaged" = "$installed_files" ] || fail "the package holds
$packaged
expected under /usr
$installed_files"
# Debian's own check, where it is installed: not one error or warning.
# Lintian validates the metadata too: without the home page that AppStream 1.0 asks for, that
# validation's one complaint is the one allowed above.
if command -v lintian >/dev/null; then
    allowed='^$'
    grep -q '<url type="homepage">' "$metainfo" || allowed=' appstream-metadata-validation-failed '
    report=$(lintian "$deb" 2>&1 || true)
    ! grep -E '^[EW]: ' <<<"$report" | grep -Evq "$allowed" || fail "lintian: $report"
fi

# The installed program run by a user who cannot write beside it: root, which may write anywhere,
# runs it as nobody; anyone else finds the executable's folder read-only.
home=$E2E_WORK/user-home
mkdir "$home"
if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$home"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
    as_user=()
fi
chmod a-w "$prefix/bin"
settings=$home/.config/vistrel/vistrel.ini

start_installed() {
    (cd / && exec "${as_user[@]}" env -u XDG_CONFIG_HOME HOME="$home" "$prefix/bin/vistrel" \
        >"$E2E_WORK/app.log" 2>&1) &
    APP_PID=$!
    wait_for xdotool search --all --pid "$APP_PID" --name '^X:' ||
        fail "no window titled X:… appeared: $(cat "$E2E_WORK/app.log")"
    APP_WINDOW=$(xdotool search --all --pid "$APP_PID" --name '^X:' | head -n 1)
}
frame_is() { [ "$(frame_geometry)" = "$1" ]; }

start_desktop
start_installed
icon=$(xprop -id "$APP_WINDOW" _NET_WM_ICON)
grep -q 'Icon (16 x 16)' <<<"$icon" && grep -q 'Icon (128 x 128)' <<<"$icon" ||
    fail "the window has no icon: $(head -c 200 <<<"$icon")"
[ "$(xprop -id "$APP_WINDOW" WM_CLASS)" = "WM_CLASS(STRING) = \"$(entry StartupWMClass)\", \"$(entry StartupWMClass)\"" ] ||
    fail "the desktop entry's StartupWMClass does not match $(xprop -id "$APP_WINDOW" WM_CLASS)"
press ctrl+F3
press alt+F4
expect_exit 0
[ -f "$settings" ] || fail "no $settings: $(cat "$E2E_WORK/app.log")"
grep -qx 'Settings=0145H1' "$settings" || fail "zoom 4 not stored: $(cat "$settings")"
[ "$(stat -c %a "$home/.config/vistrel")" = 700 ] || fail "$home/.config/vistrel is not the user's alone"
[ ! -e "$prefix/bin/vistrel.ini" ] || fail "settings written beside the installed executable"

sed -i 's/^Left=.*/Left=40/; s/^Top=.*/Top=50/' "$settings"
start_installed
wait_for frame_is "40 50 208 227" || fail "stored bounds not restored: frame at $(frame_geometry)"
press alt+F4
expect_exit 0
grep -qx 'Left=40' "$settings" && grep -qx 'Settings=0145H1' "$settings" ||
    fail "the settings did not come back: $(cat "$settings")"
