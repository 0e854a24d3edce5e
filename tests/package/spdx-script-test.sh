#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# tools/add-spdx-headers.sh on a small checkout: the line goes first in C++
# and CMake files, after the "#!" line in scripts; a file's other bytes and
# its mode stay as they were; data, untracked files and a file naming
# another licence are left alone; a second run changes nothing; --check
# lists what lacks the line and changes nothing.
#   spdx-script-test.sh add-spdx-headers.sh
set -eu
script=$1
tree=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-spdx-test-XXXXXX")
plain=""
trap 'rm -rf "$tree" ${plain:+"$plain"}' EXIT
status=0
fail() { echo "FAILED: $*"; status=1; }

cpp="// SPDX-License-Identifier: GPL-3.0-or-later"
hash="# SPDX-License-Identifier: GPL-3.0-or-later"

# name | content before (printf format) | content after
cases="
a.cpp|int x;\\n|$cpp\\nint x;\\n
sub/b.h|#pragma once\\n|$cpp\\n#pragma once\\n
done.h|$cpp\\nint y;\\n|$cpp\\nint y;\\n
empty.h||$cpp\\n
no-newline.cpp|int z;|$cpp\\nint z;
my file.cpp|int w;\\n|$cpp\\nint w;\\n
CMakeLists.txt|project(X)\\n|$hash\\nproject(X)\\n
lib/CMakeLists.txt|add_library(y)\\n|$hash\\nadd_library(y)\\n
cmake/Find.cmake|set(a 1)\\n|$hash\\nset(a 1)\\n
run.sh|#!/bin/sh\\necho hi\\n|#!/bin/sh\\n$hash\\necho hi\\n
shebang-only.sh|#!/bin/sh|#!/bin/sh\\n$hash\\n
plain.sh|echo hi\\n|$hash\\necho hi\\n
done.sh|#!/bin/sh\\n$hash\\necho\\n|#!/bin/sh\\n$hash\\necho\\n
tool|#!/usr/bin/python3\\nprint(1)\\n|#!/usr/bin/python3\\n$hash\\nprint(1)\\n
check.py|print(2)\\n|$hash\\nprint(2)\\n
Makefile|all:\\n\\ttrue\\n|$hash\\nall:\\n\\ttrue\\n
x.bash-completion|complete -F _x x\\n|$hash\\ncomplete -F _x x\\n
notes.txt|int a;\\n|int a;\\n
app.desktop|[Desktop Entry]\\n|[Desktop Entry]\\n
page.1|.TH X 1\\n|.TH X 1\\n
tests/fuzz/corpus/seed/a.cpp|int q;\\n|int q;\\n
mit.cpp|// SPDX-License-Identifier: MIT\\nint m;\\n|// SPDX-License-Identifier: MIT\\nint m;\\n
"

(cd "$tree" && git init -q . && git config user.email t@example.org && git config user.name t)
printf '%s\n' "$cases" | while IFS='|' read -r name before after; do
    [ -n "$name" ] || continue
    mkdir -p "$tree/$(dirname "$name")"
    # shellcheck disable=SC2059
    printf "$before" >"$tree/$name"
done
chmod 750 "$tree/run.sh" "$tree/tool"
mkdir -p "$tree/build"
printf 'int u;\n' >"$tree/build/untracked.cpp"
(cd "$tree" && git add -- . ':!build' && git commit -qm fixture)

# --check first: it lists the files without the line and changes nothing.
before=$(cd "$tree" && git status --porcelain)
if listed=$("$script" --check "$tree" 2>&1); then fail "--check passed a tree without the lines"; fi
echo "$listed" | grep -qxF "no SPDX line: a.cpp" || fail "--check did not list a.cpp: $listed"
echo "$listed" | grep -qxF "no SPDX line: my file.cpp" || fail "--check did not list 'my file.cpp'"
echo "$listed" | grep -qF "done.h" && fail "--check listed done.h, which has the line"
echo "$listed" | grep -qxF "another licence, left alone: mit.cpp" || fail "--check did not report mit.cpp"
[ "$(cd "$tree" && git status --porcelain)" = "$before" ] || fail "--check changed files"

# Adding: exit 1 all the same, for mit.cpp.
"$script" "$tree" >/dev/null 2>&1 && fail "the script passed over mit.cpp, which names another licence"
printf '%s\n' "$cases" | while IFS='|' read -r name before after; do
    [ -n "$name" ] || continue
    # shellcheck disable=SC2059
    expected=$(printf "$after"; echo .)
    actual=$(cat "$tree/$name"; echo .)
    [ "$actual" = "$expected" ] || echo "FAILED: $name is now '$(cat "$tree/$name")'"
done | tee "$tree/.failures"
[ -s "$tree/.failures" ] && status=1
[ "$(stat -c %a "$tree/run.sh")" = 750 ] || fail "run.sh lost its mode: $(stat -c %a "$tree/run.sh")"
[ "$(stat -c %a "$tree/tool")" = 750 ] || fail "tool lost its mode"
[ "$(cat "$tree/build/untracked.cpp")" = "int u;" ] || fail "an untracked file was changed"
leftovers=$(find "$tree" -name '.spdx-*')
[ -z "$leftovers" ] || fail "temporary files left: $leftovers"

# A second run changes nothing, and --check passes once mit.cpp is gone.
snapshot=$(cd "$tree" && git add -A . ':!build' ':!.failures' && git diff --cached --stat)
"$script" "$tree" >/dev/null 2>&1 || :
[ "$(cd "$tree" && git add -A . ':!build' ':!.failures' && git diff --cached --stat)" = "$snapshot" ] ||
    fail "a second run changed files"
(cd "$tree" && git rm -q mit.cpp)
"$script" --check "$tree" >/dev/null 2>&1 || fail "--check fails on a tree with every line"

# Outside git: every file but the build folders.
plain=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-spdx-plain-XXXXXX")
mkdir -p "$plain/build" "$plain/src"
printf 'int p;\n' >"$plain/src/p.cpp"
printf 'int b;\n' >"$plain/build/b.cpp"
"$script" "$plain" >/dev/null 2>&1 || fail "the script failed outside git"
[ "$(head -n 1 "$plain/src/p.cpp")" = "$cpp" ] || fail "outside git, src/p.cpp got no line"
[ "$(cat "$plain/build/b.cpp")" = "int b;" ] || fail "outside git, the build folder was changed"

[ $status -eq 0 ] && echo "PASSED"
exit $status
