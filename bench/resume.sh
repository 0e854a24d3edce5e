#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Counts the bytes a chop writes (the data of every write, pwrite and
# in-kernel copy, as strace -f sees them) fresh, and continued with --resume
# after a kill half way through its pieces, and checks that the continued set
# equals the fresh one byte for byte. The target: the continued run writes at
# most 55% of a fresh run's bytes.
#
#   bench/resume.sh                    1 GiB, pieces of 1,400,000 bytes
#   SIZE_MIB=256 bench/resume.sh
#   KESTRIX=path/to/kestrix bench/resume.sh
set -eu
cd "$(dirname "$0")/.."

kestrix=$(realpath "${KESTRIX:-build/release/cli/kestrix}")
size_mib=${SIZE_MIB:-1024}
piece=${PIECE:-1400000}
work=$(mktemp -d "${TMPDIR:-/var/tmp}/kestrix-resume-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c "$((size_mib * 1048576))" /dev/urandom > src.bin
mkdir fresh cut

# The bytes written by the traced run, its descriptors' writes summed.
written() {
    strace -f -qq -e trace=write,pwrite64,writev,copy_file_range,sendfile,splice -o trace.txt "$@" >/dev/null
    awk -F'= ' '/= [0-9]+$/ { s += $NF } END { printf "%d\n", s }' trace.txt
}

fresh=$(written "$kestrix" chop -q -s "$piece" -d fresh src.bin)

pieces=$(( (size_mib * 1048576 + piece - 1) / piece ))
half=$((pieces / 2))
"$kestrix" chop -q -s "$piece" -d cut src.bin &
pid=$!
journal=cut/.src.ch1.kestrix-part-journal
while kill -0 "$pid" 2>/dev/null; do
    if [ -f "$journal" ] && [ "$(($(wc -l < "$journal") - 1))" -ge "$half" ]; then
        kill -KILL "$pid"
        break
    fi
done
wait "$pid" 2>/dev/null || true
[ -f cut/src-001.ch1 ] && { echo "the chop ended before it was killed" >&2; exit 1; }

resumed=$(written "$kestrix" chop -q --resume -s "$piece" -d cut src.bin)
cmp_out=identical
for f in fresh/*; do
    cmp -s "$f" "cut/$(basename "$f")" || cmp_out=DIFFERENT
done
[ "$(ls cut | wc -l)" -eq "$(ls fresh | wc -l)" ] || cmp_out=DIFFERENT

echo "chop of $size_mib MiB in pieces of $piece bytes ($pieces pieces), killed after $half recorded:"
echo "  fresh chop writes   $fresh bytes"
echo "  resumed chop writes $resumed bytes ($((resumed * 100 / fresh))% of fresh); sets $cmp_out"
[ "$cmp_out" = identical ] && [ $((resumed * 100)) -le $((fresh * 55)) ]
