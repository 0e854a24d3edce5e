#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# What the program answers about its arguments without a window: the help,
# the version and arguments the window cannot take, all with no display (no
# DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM), so none of them may need one.
#   window-arguments.sh PROGRAM VERSION
set -u
program=$1
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-arguments-XXXXXX")
trap 'rm -rf "$work"' EXIT
: >"$work/file.bin"

failures=0
# expect STATUS "FIRST LINE OF OUTPUT" ARGUMENTS...; standard output for
# status 0, standard error otherwise.
expect() {
    want_status=$1 want_line=$2
    shift 2
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$program" "$@" \
        >"$work/out" 2>"$work/err"
    status=$?
    if [ "$want_status" -eq 0 ]; then stream=$work/out; else stream=$work/err; fi
    line=$(head -1 "$stream")
    if [ "$status" -ne "$want_status" ] || [ "$line" != "$want_line" ]; then
        echo "FAILED: kestrix $*: status $status, '$line'; expected $want_status, '$want_line'"
        sed 's/^/    /' "$work/err"
        failures=$((failures + 1))
    else
        echo "ok: kestrix $*: $status, $line"
    fi
}

expect 0 "kestrix (Kestrix) $version" --version
expect 0 "kestrix (Kestrix) $version" --vers
expect 0 "Usage: kestrix [--page=chop|join] [FILE]" --help
expect 0 "Usage: kestrix [--page=chop|join] [FILE]" -h
expect 2 "kestrix: --page is chop or join, not 'split'." --page=split "$work/file.bin"
expect 2 "kestrix: --page is chop or join, not 'a b'." --pa "a b" "$work/file.bin"
expect 2 "kestrix: --page needs a FILE." --page=chop
expect 2 "kestrix: one FILE at most, not 2." "$work/file.bin" "$work/file.bin"
expect 2 "kestrix: unknown command 'frob'." frob
expect 2 "kestrix: unknown command 'chp'." chp "$work/file.bin"
expect 2 "kestrix: unrecognized option '--bogus'" --bogus
expect 2 "kestrix: unrecognized option '--versoin'" --versoin
expect 2 "kestrix: invalid option -- 'x'" -x
expect 2 "kestrix: option '--page' requires an argument" --page
expect 1 "kestrix: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)." "$work/file.bin"
expect 1 "kestrix: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)."
exit $((failures > 0))
