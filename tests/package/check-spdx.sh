#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file of the checkout starts with the licence's SPDX line
# (tools/add-spdx-headers.sh says which files count, and adds the line).
# Until the script has been run on the tree (the top CMakeLists.txt, one of
# the files it changes, has no line yet) this reports skipped (77) and how
# many files lack the line; from then on a file without it fails the check.
#   check-spdx.sh SOURCE_DIR
set -eu
source=$1
line="# SPDX-License-Identifier: GPL-3.0-or-later"
if [ "$(head -n 1 "$source/CMakeLists.txt")" != "$line" ]; then
    count=$("$source/tools/add-spdx-headers.sh" --check "$source" 2>&1 | grep -c '^no SPDX line: ' || :)
    echo "SKIPPED: the tree has no SPDX lines yet ($count files without one); tools/add-spdx-headers.sh adds them"
    exit 77
fi
"$source/tools/add-spdx-headers.sh" --check "$source"
