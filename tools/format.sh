#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Formats every C++ file git knows of by .clang-format, in place; with
# --check changes nothing and lists the files it would change (exit 1).
#   tools/format.sh [--check] [SOURCE_DIR]
set -eu
check=false
if [ "${1:-}" = "--check" ]; then check=true; shift; fi
cd "${1:-$(dirname "$0")/..}"
format=$(command -v clang-format || command -v clang-format-14 || :)
if [ -z "$format" ]; then
    echo "format.sh: clang-format is not installed (Debian package clang-format)" >&2
    exit 77
fi
# NUL-separated names: a file name is never split or globbed.
if ! $check; then
    git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r "$format" -i
    exit 0
fi
bad=$(git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r "$format" --dry-run -Werror 2>&1 |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
[ -z "$bad" ] && exit 0
printf '%s\n' "$bad" | sed 's/^/not formatted (tools\/format.sh formats it): /'
exit 1
