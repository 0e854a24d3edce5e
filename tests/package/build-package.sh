#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package as ./build.sh package builds it (Release,
# Debian's hardening flags, no tests) in a folder of its own, and leaves
# the .deb alone in OUT: the package the package tests check.
#   build-package.sh SOURCE_DIR WORK_DIR OUT CXX_COMPILER [LAUNCHER]
set -eu
source=$1 work=$2 out=$3 compiler=$4 launcher=${5:-}
set -- -S "$source" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRIX_GUI=ON \
    -DKESTRIX_TESTS=OFF -DKESTRIX_DEB_BUILDFLAGS=ON -DCMAKE_CXX_COMPILER="$compiler"
[ -z "$launcher" ] || set -- "$@" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher"
cmake "$@" >/dev/null
cmake --build "$work" --parallel "$(nproc 2>/dev/null || echo 2)"
rm -rf "$out"
(cd "$work" && cpack -G DEB -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
ls "$out"/*.deb
