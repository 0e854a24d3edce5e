#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# One entry point for setting up, building, testing and packaging Kestrix.
#   ./build.sh run      install what building and starting the program needs, build the
#                       program alone (Release, as packaged) and start it
#   ./build.sh test     install what is missing, build (Debug, warnings as errors) and run every test,
#                       then the core tests again under AddressSanitizer and UBSan (build/asan)
#   ./build.sh fuzz     build the libFuzzer targets with clang (build/fuzz) and run each for
#                       FUZZ_SECONDS (default 30) on a copy of its seed corpus
#   ./build.sh package  build the Debian package into build/release (Debian's hardening flags)
#   ./build.sh screenshots  build (Release) and run the end-to-end test, keeping its
#                       screenshots of the three pages in docs/screenshots
set -eu
cd "$(dirname "$0")"

JOBS=$(nproc 2>/dev/null || echo 2)

configure() { # dir, build type, extra cmake arguments...
    dir=$1; type=$2; shift 2
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
}

configure_and_build() { # dir, build type, extra cmake arguments...
    configure "$@"
    cmake --build "$1" --parallel "$JOBS"
}

# build/release: the program as the package has it, built with Debian's
# flags, without the tests (so neither GoogleTest nor Qt Test is needed).
RELEASE="-DKESTRIX_GUI=ON -DKESTRIX_TESTS=OFF -DKESTRIX_DEB_BUILDFLAGS=ON"

case "${1:-}" in
run)
    tools/install-deps.sh run
    # shellcheck disable=SC2086
    configure_and_build build/release Release $RELEASE
    # kestrix without a command starts the window, kestrix-window beside it.
    exec tools/start-window.sh build/release/cli/kestrix
    ;;
test)
    tools/install-deps.sh test
    configure_and_build build/test Debug -DKESTRIX_WERROR=ON -DKESTRIX_GUI=ON
    ctest --test-dir build/test --output-on-failure --parallel "$JOBS"
    # The core again with the sanitizers: no window, so only the core test
    # programs and the corpus replays are built and run.
    configure_and_build build/asan Debug -DKESTRIX_SANITIZE=ON -DKESTRIX_GUI=OFF
    ctest --test-dir build/asan --output-on-failure --parallel "$JOBS"
    ;;
fuzz)
    tools/install-deps.sh test
    CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DKESTRIX_FUZZ=ON -DKESTRIX_GUI=OFF >/dev/null
    cmake --build build/fuzz --parallel "$JOBS" --target kestrix_fuzzers
    seconds=${FUZZ_SECONDS:-30}
    work=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-fuzz-XXXXXX")
    trap 'rm -rf "$work"' EXIT INT TERM
    for corpus in tests/fuzz/corpus/*/; do
        target=$(basename "$corpus")
        # libFuzzer adds what it finds to the corpus folder: give it a copy.
        cp -R "$corpus" "$work/$target"
        echo "fuzz_$target: $seconds s"
        build/fuzz/tests/fuzz/"fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$work/$target-" "$work/$target" 2>"$work/$target.log" || {
            tail -40 "$work/$target.log" >&2
            mkdir -p build/fuzz/findings
            cp "$work/$target"-* build/fuzz/findings/ 2>/dev/null || true
            echo "fuzz_$target found a fault; inputs kept in build/fuzz/findings" >&2
            exit 1
        }
        grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$work/$target.log" | sed 's/^/    /' || true
    done
    ;;
package)
    tools/install-deps.sh build
    # shellcheck disable=SC2086
    configure_and_build build/release Release $RELEASE
    (cd build/release && cpack -G DEB)
    ;;
screenshots)
    tools/install-deps.sh test
    # shellcheck disable=SC2086
    configure_and_build build/release Release $RELEASE -DKESTRIX_TESTS=ON
    KESTRIX_SCREENSHOTS="$PWD/docs/screenshots" ctest --test-dir build/release -R '^e2e_' --output-on-failure
    ;;
*)
    echo "usage: $0 run|test|fuzz|package|screenshots" >&2
    exit 2
    ;;
esac
