#!/usr/bin/env bash
# The real program's command line, without any display: --help and --version answer, anything else
# is refused with the usage and exit code 2, and no options and no display says what is missing.
source "$(dirname "$0")/lib.sh"

unset DISPLAY WAYLAND_DISPLAY

# Runs the program with the given arguments; sets CODE, OUT and ERR.
run() {
    CODE=0
    "$VISTREL_EXE" "$@" >"$E2E_WORK/out" 2>"$E2E_WORK/err" || CODE=$?
    OUT=$(cat "$E2E_WORK/out")
    ERR=$(cat "$E2E_WORK/err")
}

run --help
[ "$CODE" -eq 0 ] || fail "--help exit code $CODE, $ERR"
[[ "$OUT" == "Usage: vistrel "* ]] || fail "--help printed: $OUT"
[ -z "$ERR" ] || fail "--help wrote to standard error: $ERR"
usage=$OUT

# The version CMake defines and, built from a checkout, the commit it was built from; then the
# licence.
run --version
[ "$CODE" -eq 0 ] && [ -z "$ERR" ] || fail "--version: exit code $CODE, error '$ERR'"
version="Vistrel ${VISTREL_VERSION:?}"
if commit=$(git -C "${VISTREL_SOURCE_DIR:?}" rev-parse --short=12 HEAD 2>/dev/null); then
    [[ "$(head -n 1 <<<"$OUT")" =~ ^"$version (commit $commit"(-modified)?")"$ ]] ||
        fail "--version in a checkout at $commit printed '$OUT'"
else
    [ "$(head -n 1 <<<"$OUT")" = "$version" ] || fail "--version printed '$OUT'"
fi
grep -q "GNU General Public License, version 3 or any later version" <<<"$OUT" ||
    fail "--version does not state the licence: $OUT"

for arguments in --bogus -platform settings.ini; do
    run $arguments
    [ "$CODE" -eq 2 ] || fail "$arguments: exit code $CODE"
    [ -z "$OUT" ] || fail "$arguments printed on standard output: $OUT"
    [ "$(tail -n +2 <<<"$ERR")" = "$usage" ] || fail "$arguments: no usage on standard error: $ERR"
done

run
[ "$CODE" -eq 1 ] && [ "$ERR" = "no X display: set DISPLAY or run under xvfb-run" ] ||
    fail "without a display: exit code $CODE, error '$ERR'"
