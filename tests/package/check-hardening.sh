#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The binaries the package installs are built as Debian builds them:
# hardening-check passes every line (PIE, stack protector, _FORTIFY_SOURCE,
# RELRO, immediate binding), and each has no RUNPATH or RPATH and no
# .comment section. Exit status 77 (skipped) when a tool it needs is missing.
#   check-hardening.sh PACKAGE.deb CXX_COMPILER
set -eu
deb=$1
compiler=$2
for tool in dpkg-deb hardening-check readelf file; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIPPED: needs $tool (tools/install-deps.sh installs it)"; exit 77; }
done
root=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-hardening-XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

# Control flow integrity (x86's IBT and shadow stack) is marked on a program
# only when every object linked into it carries the mark, the C library's
# start files too. Debian 12's start files (Scrt1.o, crti.o of glibc 2.36)
# carry none, so no program linked there has it, /usr/bin/ls neither; it is
# required wherever the start files have it.
options=""
for start in Scrt1.o crti.o; do
    file=$("$compiler" -print-file-name="$start")
    if ! readelf -n "$file" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK'; then
        echo "not required: control flow integrity ($file has no IBT and SHSTK mark)"
        options=--nocfprotection
    fi
done

status=0
fail() { echo "FAILED: $*"; status=1; }
count=0
for binary in $(find "$root" -type f | sort); do
    case "$(file -b "$binary")" in ELF*) ;; *) continue ;; esac
    count=$((count + 1))
    name=${binary#"$root"}
    report=$(hardening-check --verbose $options "$binary" 2>&1) || fail "hardening-check $name"
    echo "$report" | sed "s|$root||"
    dynamic=$(readelf -d "$binary")
    if echo "$dynamic" | grep -q -E '\((RUNPATH|RPATH)\)'; then
        fail "$name has $(echo "$dynamic" | grep -E '\((RUNPATH|RPATH)\)' | tr -s ' ')"
    fi
    if readelf -S -W "$binary" | grep -q -F ' .comment '; then
        fail "$name has a .comment section"
    fi
done
[ "$count" -gt 0 ] || fail "the package installs no binary"
[ $status -eq 0 ] && echo "PASSED: $count binaries"
exit $status
