#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Times the chop with recovery data against the chop alone, and the
# engine's share of it (chop with recovery - chop alone) against par2
# create run directly on the same pieces with the same slice size and
# recovery slice count. Once with the results left to the kernel's
# write-back (Kestrix --no-flush, par2 as it is), once waiting until they
# are on the disk (Kestrix as it runs, par2 followed by sync). The order of
# the three alternates from round to round; the disk is flushed before each
# timed run. Prints medians, the slices the engine chose, its kernel, its
# MD5 (avx2 lanes or scalar) and its peak memory, for each piece size.
#
#   bench/recovery.sh                      1 GiB, M = 100,000,000 and 1,400,000, 10%, 3 rounds
#   SIZE_MIB=256 ROUNDS=5 PERCENT=20 bench/recovery.sh
#   MODES=deferred PIECE_SIZES=1400000 bench/recovery.sh
#   KESTRIX_BENCH=path/to/kestrix-bench bench/recovery.sh
set -eu
cd "$(dirname "$0")/.."

bench=${KESTRIX_BENCH:-build/release/bench/kestrix-bench}
if [ ! -x "$bench" ]; then
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/release --target kestrix-bench >/dev/null
fi
command -v par2 >/dev/null || { echo "par2 is not installed" >&2; exit 1; }
size_mib=${SIZE_MIB:-1024}
rounds=${ROUNDS:-3}
piece_sizes=${PIECE_SIZES:-"100000000 1400000"}
percent=${PERCENT:-10}
modes=${MODES:-"deferred flushed"}

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-par2-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
echo "Making $size_mib MiB of random bytes in $work ..."
head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$work/src.bin"
now() { date +%s.%N; }
timed() {
    sync
    start=$(now)
    "$@" > "$work/last.out"
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
fresh() { rm -rf "$work/k"; mkdir "$work/k"; }

chop_alone() { fresh; timed "$bench" chop "$work/src.bin" "$work/k" "$piece" simple $1; }
chop_recovery() { fresh; timed "$bench" chop "$work/src.bin" "$work/k" "$piece" simple $1 --recovery="$percent"; }
par2_alone() {
    fresh
    "$bench" chop "$work/src.bin" "$work/k" "$piece" simple --no-flush >/dev/null
    if [ "$1" = flushed ]; then
        timed sh -c 'par2 create -s"$1" -c"$2" -- "$3"/src.ch1.par2 "$3"/src-*.ch1 && sync' par2 "$block" "$blocks" "$work/k"
    else
        timed par2 create -s"$block" -c"$blocks" -- "$work/k/src.ch1.par2" "$work"/k/src-*.ch1
    fi
}

for piece in $piece_sizes; do
# The engine's own plan, from a first (untimed) chop.
fresh
"$bench" chop "$work/src.bin" "$work/k" "$piece" simple --no-flush --recovery="$percent" > "$work/plan.out"
block=$(sed -n 's/.* slice=\([0-9]*\).*/\1/p' "$work/plan.out")
blocks=$(sed -n 's/.* recovery_slices=\([0-9]*\).*/\1/p' "$work/plan.out")
echo "M=$piece: $(grep -o 'peak_rss_kib=[0-9]*' "$work/plan.out"), $(sed -n 's/^recovery //p' "$work/plan.out")"
for mode in $modes; do
    flag=""
    [ "$mode" = deferred ] && flag="--no-flush"
    a=""; r=""; p=""
    round=1
    while [ "$round" -le "$rounds" ]; do
        case $((round % 3)) in
        1) a="$a $(chop_alone "$flag")"; r="$r $(chop_recovery "$flag")"; p="$p $(par2_alone $mode)" ;;
        2) r="$r $(chop_recovery "$flag")"; p="$p $(par2_alone $mode)"; a="$a $(chop_alone "$flag")" ;;
        0) p="$p $(par2_alone $mode)"; a="$a $(chop_alone "$flag")"; r="$r $(chop_recovery "$flag")" ;;
        esac
        round=$((round + 1))
    done
    # shellcheck disable=SC2086
    ma=$(median $a); mr=$(median $r); mp=$(median $p)
    echo "$mode: chop alone$a"
    echo "$mode: chop + recovery$r"
    echo "$mode: par2 create alone$p"
    awk -v a="$ma" -v r="$mr" -v p="$mp" -v m="$mode" 'BEGIN {
        printf "%s medians: chop %.2f s, chop + recovery %.2f s (%.1fx), par2 create alone %.2f s; engine %.1fx faster\n",
               m, a, r, r / a, p, ((r - a) > 0 ? p / (r - a) : 0) }'
done
done
