#!/bin/sh
# One entry point for setting up, building, testing and packaging Kestrix.
#   ./build.sh run      install what is missing, build (Release) and start the program
#   ./build.sh test     install what is missing, build (Debug, warnings as errors) and run every test
#   ./build.sh package  build the Debian package into build/release
set -eu
cd "$(dirname "$0")"

JOBS=$(nproc 2>/dev/null || echo 2)

configure_and_build() { # dir, build type, extra cmake arguments...
    dir=$1; type=$2; shift 2
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
    cmake --build "$dir" --parallel "$JOBS"
}

case "${1:-}" in
run)
    tools/install-deps.sh
    configure_and_build build/release Release -DKESTRIX_GUI=ON
    exec tools/start-window.sh build/release/app/kestrix
    ;;
test)
    tools/install-deps.sh
    configure_and_build build/test Debug -DKESTRIX_WERROR=ON -DKESTRIX_GUI=ON
    ctest --test-dir build/test --output-on-failure --parallel "$JOBS"
    ;;
package)
    tools/install-deps.sh
    configure_and_build build/release Release -DKESTRIX_GUI=ON
    (cd build/release && cpack -G DEB)
    ;;
*)
    echo "usage: $0 run|test|package" >&2
    exit 2
    ;;
esac
