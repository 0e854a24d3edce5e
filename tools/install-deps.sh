#!/bin/sh
# Installs the Debian packages the build, the tests and the program need.
# Quick and silent when everything is already there.
set -eu

PACKAGES="make cmake ninja-build g++ pkg-config \
qt6-base-dev qt6-base-dev-tools libqt6test6 qt6-qpa-plugins \
libgtest-dev libssl-dev zlib1g-dev \
xvfb xauth xdotool imagemagick x11-utils dpkg-dev \
desktop-file-utils shared-mime-info appstream libxml2-utils \
clang libclang-rt-14-dev fonts-dejavu-core file e2fsprogs man-db groff-base \
dbus-bin dbus-daemon at-spi2-core gir1.2-atspi-2.0 python3-gi \
libfontconfig-dev fontconfig fonts-liberation2 par2 dash busybox"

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
