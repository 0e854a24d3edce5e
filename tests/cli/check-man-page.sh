#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The man page: groff finds nothing to warn about, man renders it, and it
# describes every command and every option the program's help shows.
#   check-man-page.sh kestrix.1 path/to/kestrix
set -eu
page=$1
program=$2
status=0
fail() { echo "FAIL: $*"; status=1; }

warnings=$(groff -ww -man -z "$page" 2>&1) || fail "groff failed"
[ -z "$warnings" ] || fail "groff warns: $warnings"

rendered=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$rendered" "$errors"' EXIT
MANWIDTH=80 MANPAGER=cat PAGER=cat man --warnings -l "$page" >"$rendered" 2>"$errors" || fail "man -l failed"
[ -s "$errors" ] && fail "man -l says: $(cat "$errors")"
[ -s "$rendered" ] || fail "man -l rendered nothing"
# Rendered text may hyphenate words at line ends; options are looked up in
# the source, where they are written "\-".
source=$(sed 's/\\-/-/g' "$page")

for command in chop join verify repair list; do
    printf '%s\n' "$source" | grep -q "^\.SS \"kestrix $command" || fail "no section for 'kestrix $command'"
    options=$(env -u DISPLAY "$program" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
    for option in $options; do
        printf '%s\n' "$source" | grep -q -- "$option" || fail "'kestrix $command $option' is not in the man page"
    done
done
for section in "EXIT STATUS" FILES EXAMPLES SIZES SIGNALS; do
    grep -q "^$section" "$rendered" || fail "no $section section"
done
[ $status -eq 0 ] && echo "ok: $page"
exit $status
