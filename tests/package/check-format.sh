#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Every C++ file of the checkout is formatted by .clang-format; skipped (77)
# where clang-format or git is missing, or the sources are no git checkout.
#   check-format.sh SOURCE_DIR
set -eu
command -v git >/dev/null 2>&1 && git -C "$1" rev-parse --git-dir >/dev/null 2>&1 || {
    echo "SKIPPED: not a git checkout"
    exit 77
}
exec "$1/tools/format.sh" --check "$1"
