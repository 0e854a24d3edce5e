#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Puts the licence's SPDX line at the top of every source file that lacks
# it: "// SPDX-License-Identifier: GPL-3.0-or-later" in C++, "# ..." in
# CMake, shell, Python and make files, after the "#!" line where there is
# one. The source files are those git tracks (every file under the folder
# when it is no git checkout, build folders left out): C++ sources and
# headers, CMakeLists.txt and *.cmake, *.sh, *.py, bash completions,
# Makefiles and other scripts that start with "#!". Data (test corpora,
# desktop entries, XML, the man page) is covered by the copyright file.
# A file that names another licence in its first lines is left alone and
# reported. Each changed file is rewritten under a temporary name and
# renamed over the old one, its mode kept.
#
#   add-spdx-headers.sh [--check] [SOURCE_DIR]
# --check changes nothing: it lists the files without the line and exits 1
# if there are any. SOURCE_DIR defaults to the checkout this script is in.
set -eu

check=no
if [ "${1:-}" = --check ]; then check=yes; shift; fi
root=${1:-$(dirname "$0")/..}
cd "$root"

identifier="SPDX-License-Identifier: GPL-3.0-or-later"

# The tracked files, one a line, relative to the root.
list_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git -c core.quotePath=false ls-files
    else
        find . \( -name .git -o -name 'build' -o -name 'build-*' \) -prune -o -type f -print | sed 's|^\./||'
    fi
}

# The comment mark a file's SPDX line takes, or nothing for a file that is
# no source file.
comment_of() { # path
    case "$1" in
    tests/fuzz/corpus/*) return 0 ;;
    *.cpp | *.h | *.hpp | *.cc | *.cxx) echo "//" ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake) echo "#" ;;
    *.sh | *.py | *.bash-completion | Makefile | */Makefile) echo "#" ;;
    *)
        # A script without a suffix (build.sh's siblings, .ci/run).
        if [ -f "$1" ] && head -c 2 "$1" | grep -q '^#!'; then echo "#"; fi
        ;;
    esac
}

tally=$(mktemp "${TMPDIR:-/tmp}/kestrix-spdx-XXXXXX")
trap 'rm -f "$tally"' EXIT
list_files | while IFS= read -r file; do
    [ -f "$file" ] && [ ! -L "$file" ] || continue
    mark=$(comment_of "$file")
    [ -n "$mark" ] || continue
    line="$mark $identifier"
    first=$(head -n 1 "$file")
    case "$first" in
    '#!'*) second=$(sed -n 2p "$file"); at=2 ;;
    *) second=$first; at=1 ;;
    esac
    [ "$second" = "$line" ] && continue
    if head -n 3 "$file" | grep -q 'SPDX-License-Identifier:'; then
        echo "another licence, left alone: $file" >&2
        echo foreign
        continue
    fi
    if [ $check = yes ]; then
        echo "no SPDX line: $file" >&2
        echo missing
        continue
    fi
    temporary=$(mktemp "$(dirname "$file")/.spdx-XXXXXX")
    if [ $at = 2 ]; then
        { printf '%s\n%s\n' "$first" "$line"; tail -n +2 "$file"; } >"$temporary"
    else
        { printf '%s\n' "$line"; cat "$file"; } >"$temporary"
    fi
    chmod --reference="$file" "$temporary"
    mv -f "$temporary" "$file"
    echo "added: $file" >&2
done >"$tally"
missing=$(grep -c '^missing$' "$tally" || :)
foreign=$(grep -c '^foreign$' "$tally" || :)

if [ "$missing" -gt 0 ] || [ "$foreign" -gt 0 ]; then
    echo "$missing file(s) without the SPDX line, $foreign naming another licence" >&2
    exit 1
fi
exit 0
