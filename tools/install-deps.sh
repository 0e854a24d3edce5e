#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Kestrix needs; quick and silent when they
# are all there.
#   install-deps.sh build   what building the program and its package needs
#   install-deps.sh run     that, and what starting its window here needs
#                           (Xvfb when there is no display; Qt's Wayland
#                           plugin on Wayland)
#   install-deps.sh [test]  everything: also what the tests, the fuzzers and
#                           the screenshots need
set -eu

# The compiler and build tools, Qt Widgets (its -dev package brings Qt's
# platform plugins), the libraries, dpkg-buildflags and dpkg-shlibdeps
# (dpkg-dev), and what the program uses at run time: the fonts its window
# was drawn for.
BUILD="cmake ninja-build g++ pkg-config dpkg-dev \
qt6-base-dev libssl-dev libdeflate-dev libfontconfig-dev fontconfig \
fonts-liberation2"

# GoogleTest; Xvfb and the X tools the window tests drive it with; the
# desktop file, MIME, AppStream and man page checkers; clang and its
# sanitizer and fuzzer runtimes; the accessibility stack the end-to-end
# test reads the window through; openbox, a window manager that shows the
# window's frame as its hints ask; lintian and hardening-check (devscripts)
# for the package; git for the licence-line check; clang-format for the
# house style; strace to stop a run at a chosen system call; par2 to check the
# recovery data the program writes and to make sets it must read; zlib's
# CRC32, the tests' own reference for the check files they write.
TEST="make libgtest-dev zlib1g-dev \
xvfb xauth xdotool imagemagick x11-utils openbox \
desktop-file-utils shared-mime-info appstream libxml2-utils \
clang libclang-rt-14-dev fonts-dejavu-core file e2fsprogs man-db groff-base \
dbus-bin dbus-daemon at-spi2-core gir1.2-atspi-2.0 python3-gi \
lintian devscripts git clang-format dash busybox par2 strace"

case "${1:-test}" in
build) PACKAGES=$BUILD ;;
run)
    PACKAGES=$BUILD
    # tools/start-window.sh starts the window on a virtual display when
    # there is none.
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then PACKAGES="$PACKAGES xvfb xauth"; fi
    if [ -n "${WAYLAND_DISPLAY:-}" ]; then PACKAGES="$PACKAGES qt6-wayland"; fi
    ;;
test) PACKAGES="$BUILD $TEST" ;;
*)
    echo "usage: $0 [build|run|test]" >&2
    exit 2
    ;;
esac

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
echo "Installing:$missing"
$SUDO apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
