#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# What the package installs for the shell: the program in PATH, the window
# program where it looks for it, the man page where man finds it and the
# bash completion where bash-completion loads it by the command's name.
#   check-installed.sh BUILD_DIR
set -eu
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
# The prefix the package uses.
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
status=0
page="$root/usr/share/man/man1/kestrix.1.gz"
completion="$root/usr/share/bash-completion/completions/kestrix"
[ -x "$root/usr/bin/kestrix" ] || { echo "MISSING: /usr/bin/kestrix"; status=1; }
# The window program, where kestrix looks for it, when the build has one.
if [ -e "$build/cli/kestrix-window" ] && [ ! -x "$root/usr/libexec/kestrix/kestrix-window" ]; then
    echo "MISSING: /usr/libexec/kestrix/kestrix-window"
    status=1
fi
[ -f "$page" ] || { echo "MISSING: /usr/share/man/man1/kestrix.1.gz"; status=1; }
[ -f "$completion" ] || { echo "MISSING: /usr/share/bash-completion/completions/kestrix"; status=1; }
if [ -f "$page" ]; then
    MANPATH="$root/usr/share/man" MANPAGER=cat MANWIDTH=80 man kestrix 2>&1 | grep -q "kestrix chop FILE" ||
        { echo "man kestrix does not find the installed page"; status=1; }
fi
if [ -f "$completion" ]; then
    bash -c '. "$1" && complete -p kestrix' sh "$completion" | grep -q "_kestrix" ||
        { echo "the installed completion does not complete kestrix"; status=1; }
fi
[ $status -eq 0 ] && echo "ok: man page and completion installed"
exit $status
