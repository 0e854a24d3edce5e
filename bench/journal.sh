#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Times what the resume journal costs a join that waits for the disk: the
# unchecked join of very many tiny pieces (16,384 pieces of 4 KiB by
# default), and the checked join of a small set (4 pieces of 4 MiB), each
# into a file (journalled) and into a pipe to a file (no journal), which
# is the same work less the journal. Rounds alternate the two; the disk is
# flushed before each. Prints each run and the medians.
#
#   bench/journal.sh
#   PIECES=4096 PIECE=4096 ROUNDS=3 bench/journal.sh
#   KESTRIX=path/to/kestrix bench/journal.sh
set -eu
cd "$(dirname "$0")/.."

kestrix=$(realpath "${KESTRIX:-build/release/cli/kestrix}")
pieces=${PIECES:-16384}
piece=${PIECE:-4096}
rounds=${ROUNDS:-5}
work=$(mktemp -d "${TMPDIR:-/var/tmp}/kestrix-journal-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"
mkdir many small out
head -c $((pieces * piece)) /dev/urandom > many.bin
"$kestrix" chop -q --no-checksums -s "$piece" -d many many.bin
head -c $((16 << 20)) /dev/urandom > small.bin
"$kestrix" chop -q -s $((4 << 20)) -d small small.bin
rm many.bin small.bin

seconds() {
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    echo "$start $end" | awk '{ printf "%.3f\n", $2 - $1 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

one() { # how, then the join's arguments before the output
    how=$1
    shift
    rm -f out/joined
    sync
    if [ "$how" = file ]; then
        seconds "$kestrix" join -q "$@" -o out/joined
    else
        seconds sh -c '"$0" join -q "$@" -o - > out/joined && sync out/joined' "$kestrix" "$@"
    fi
}

run() { # name, then the join's arguments before the output
    name=$1
    shift
    : > "$name.file"
    : > "$name.pipe"
    i=0
    while [ "$i" -lt "$rounds" ]; do
        if [ $((i % 2)) -eq 0 ]; then order="file pipe"; else order="pipe file"; fi
        for how in $order; do
            one "$how" "$@" >> "$name.$how"
        done
        i=$((i + 1))
    done
    echo "$name:"
    echo "  into a file (journalled) $(tr '\n' ' ' < "$name.file")s, median $(median < "$name.file") s"
    echo "  into a pipe (no journal) $(tr '\n' ' ' < "$name.pipe")s, median $(median < "$name.pipe") s"
}

run "unchecked join of $pieces pieces of $piece bytes" --unchecked "many/$(ls many | head -n 1)"
run "checked join of 4 pieces of 4 MiB" "small/$(ls small | grep -v sha256 | head -n 1)"
