#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Times `kestrix repair` against `par2 repair` on the same damage: a set of
# pieces with recovery data that par2 made (its own slice size), two pieces
# lost and three with a few bytes changed. Each timed run starts from the
# same damaged copy; the order of the two alternates from round to round,
# the disk is flushed before each, and both results are compared with the
# pieces as they were. Prints each run and the medians; the kernels'
# own speeds are `kestrix-bench kernels`'.
#
#   bench/repair.sh                          100 MiB, 20 pieces, 12%, 5 rounds
#   SIZE_MIB=400 PIECES=40 PERCENT=15 ROUNDS=3 bench/repair.sh
#   KESTRIX=path/to/kestrix bench/repair.sh
set -eu
cd "$(dirname "$0")/.."

kestrix=${KESTRIX:-build/release-cli/cli/kestrix}
if [ ! -x "$kestrix" ]; then
    cmake -S . -B build/release-cli -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRIX_GUI=OFF >/dev/null
    cmake --build build/release-cli --target kestrix >/dev/null
fi
command -v par2 >/dev/null || { echo "par2 is not installed" >&2; exit 1; }
size_mib=${SIZE_MIB:-100}
pieces=${PIECES:-20}
percent=${PERCENT:-12}
rounds=${ROUNDS:-5}

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-repair-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/intact"
echo "Making $size_mib MiB of random bytes in $pieces pieces in $work ..."
head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$work/src.bin"
piece=$(( (size_mib * 1024 * 1024 + pieces - 1) / pieces ))
split -a 3 --numeric-suffixes=1 --additional-suffix=.ch1 -b "$piece" "$work/src.bin" "$work/intact/data-"
rm "$work/src.bin"
(cd "$work/intact" && par2 create -q -q -r"$percent" -- data.ch1.par2 data-*.ch1)
echo "par2 create -r$percent: $(ls "$work/intact"/*.par2 | wc -l) PAR2 files"

# Two pieces lost, 8 bytes changed at three places in three others.
damaged() {
    rm -rf "$work/d"
    cp -a "$work/intact" "$work/d"
    rm "$work/d/data-003.ch1" "$work/d/data-011.ch1"
    for n in 005 009 017; do
        for at in 1000 $((piece / 2)) $((piece - 20)); do
            printf 'DAMAGED!' | dd of="$work/d/data-$n.ch1" bs=1 seek="$at" conv=notrunc status=none
        done
    done
}
now() { date +%s.%N; }
timed() {
    sync
    start=$(now)
    "$@" > "$work/last.out" 2>&1
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
intact() {
    for f in "$work"/intact/data-*.ch1; do cmp -s "$f" "$work/d/$(basename "$f")" || { echo "$1 left $(basename "$f") wrong" >&2; exit 1; }; done
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

ours() { damaged; t=$(timed "$kestrix" repair -q "$work/d/data-001.ch1"); intact kestrix; echo "$t"; }
theirs() { damaged; t=$(timed par2 repair -q -q -- "$work/d/data.ch1.par2"); intact par2; echo "$t"; }

k=""; p=""
round=1
while [ "$round" -le "$rounds" ]; do
    if [ $((round % 2)) -eq 1 ]; then
        k="$k $(ours)"; p="$p $(theirs)"
    else
        p="$p $(theirs)"; k="$k $(ours)"
    fi
    round=$((round + 1))
done
# shellcheck disable=SC2086
mk=$(median $k); mp=$(median $p)
echo "kestrix repair:$k"
echo "par2 repair:   $p"
awk -v k="$mk" -v p="$mp" 'BEGIN { printf "median: kestrix %.3f s, par2 %.3f s, par2 / kestrix %.1fx\n", k, p, p / k }'
