#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The command-line program loads no part of the window toolkit: none of its
# NEEDED entries, nor of theirs, is a Qt library, so `kestrix --version`,
# `list` and `chop` start as quickly as other shell tools and need no display.
#   check-no-toolkit.sh PROGRAM
set -u
program=$1
status=0
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || { echo "FAILED: readelf found no NEEDED entries in $program"; exit 1; }
for library in $needed; do
    case $library in
    libQt*) echo "FAILED: $program needs $library"; status=1 ;;
    esac
done
# And what they load in turn, as the loader resolves it.
if ldd "$program" | grep -i 'libQt'; then
    echo "FAILED: $program loads the libraries above"
    status=1
fi
[ $status -eq 0 ] && echo "ok: $program needs $(echo "$needed" | wc -l) libraries, none of Qt:" $needed
exit $status
