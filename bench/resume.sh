#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Counts the bytes a chop writes (the data of every write, pwrite and
# in-kernel copy, as strace -f sees them) fresh, and continued with --resume
# after a kill half way through its pieces, and checks that the continued set
# equals the fresh one byte for byte; then the same for a join of that set
# (with its checksum file, so the kept half is read back once to carry the
# digests across). The target: each continued run writes at most 55% of a
# fresh run's bytes.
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
chop_ok=no
[ "$cmp_out" = identical ] && [ $((resumed * 100)) -le $((fresh * 55)) ] && chop_ok=yes

# The join of the fresh set, fresh and killed half way then resumed.
mkdir joined joincut
join_fresh=$(written "$kestrix" join -q -o joined/src.bin fresh/src-001.ch1)
"$kestrix" join -q -o joincut/src.bin fresh/src-001.ch1 &
pid=$!
journal=joincut/.src.bin.kestrix-part-joinjournal
while kill -0 "$pid" 2>/dev/null; do
    if [ -f "$journal" ] && [ "$(($(wc -l < "$journal") - 1))" -ge "$half" ]; then
        kill -KILL "$pid"
        break
    fi
done
wait "$pid" 2>/dev/null || true
[ -f joincut/src.bin ] && { echo "the join ended before it was killed" >&2; exit 1; }
recorded=$(($(wc -l < "$journal") - 1))
join_resumed=$(written "$kestrix" join -q --resume -o joincut/src.bin fresh/src-001.ch1)
join_cmp=identical
cmp -s src.bin joincut/src.bin && cmp -s joined/src.bin joincut/src.bin || join_cmp=DIFFERENT
[ "$(ls -A joincut | wc -l)" -eq 1 ] || join_cmp=DIFFERENT

echo "join of that set, killed after $recorded of $pieces pieces recorded:"
echo "  fresh join writes   $join_fresh bytes"
echo "  resumed join writes $join_resumed bytes ($((join_resumed * 100 / join_fresh))% of fresh); files $join_cmp"
[ "$chop_ok" = yes ] && [ "$join_cmp" = identical ] && [ $((join_resumed * 100)) -le $((join_fresh * 55)) ]
