#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# lintian, as Debian checks a package, finds no error and no warning in the
# .deb. The overrides the package installs each give their reason in a
# comment above them, and each still matches a tag lintian reports (an
# override that matches nothing is reported as unused and fails too).
# Exit status 77 (skipped) when a tool it needs is missing.
#   check-lintian.sh PACKAGE.deb
set -eu
deb=$1
for tool in lintian dpkg-deb; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIPPED: needs $tool (tools/install-deps.sh installs it)"; exit 77; }
done
root=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-lintian-XXXXXX")
trap 'rm -rf "$root"' EXIT
status=0
fail() { echo "FAILED: $*"; status=1; }

# The overrides: every one after a comment that says why.
dpkg-deb -x "$deb" "$root/tree"
overrides=$root/tree/usr/share/lintian/overrides/kestrix
if [ ! -f "$overrides" ]; then
    fail "the package installs no lintian overrides (/usr/share/lintian/overrides/kestrix)"
else
    awk '
        /^[ \t]*$/ { reason = 0; next }
        /^#/ { if (NR > 1 && $0 !~ /SPDX-License-Identifier/) reason = 1; next }
        !reason { print "no reason given for the override: " $0 }
    ' "$overrides" >"$root/unexplained"
    [ ! -s "$root/unexplained" ] || fail "$(cat "$root/unexplained")"
fi

# Informational tags shown too, so an unused override is seen; it fails
# the check by name, as it is only informational to lintian.
lintian --fail-on error,warning --display-info --info --no-tag-display-limit "$deb" >"$root/report" 2>&1 ||
    fail "lintian reports errors or warnings"
cat "$root/report"
grep -E '^[IW]: kestrix[^:]*: (unused-override|mismatched-override)' "$root/report" >"$root/stale" &&
    fail "overrides that match nothing: $(cat "$root/stale")"
[ $status -eq 0 ] && echo "PASSED: lintian $(basename "$deb")"
exit $status
