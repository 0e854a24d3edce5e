#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Times Kestrix's chop and join against split, cat and cp (Kestrix with
# --no-flush: the copy alone, as they measure it), then Kestrix as it runs,
# waiting until the bytes are on the disk, against split and cat followed by
# sync. All on one file of random bytes, alternating the order of the tools from round to round so
# that none of them always runs on a warmer cache, and flushing the disk
# before each timed run. Prints medians and ratios.
# Then the same with checksums: Kestrix's chop writing its checksum file
# against split followed by sha256sum over the pieces and the source, and its
# verifying join against sha256sum -c of the pieces, cat, and sha256sum of
# the joined file (all without a flush, as the tools run); with each,
# Kestrix's time with checksums against its own time without, once as the
# copy alone (--no-flush both) and once on the disk (both flushed); and
# Kestrix's verify against sha256sum -c of the pieces and against one
# SHA-256 pass over the source (openssl dgst, the same digest code).
# Then a set another tool made, `split --numeric-suffixes=1 -a 3` into
# src.bin.001 ...: Kestrix's join of it against cat, the copy alone and on
# the disk (at most 999 pieces: SIZE_MIB / M must stay below that), and its
# join verifying against an md5sum list of the pieces (on the disk) against
# md5sum -c, cat and sync, and against its own join without.
# Last, a set of MANY_PIECES tiny pieces (default 100,000 of 100 bytes),
# joined with and without its checksums and verified.
#
#   bench/compare.sh                       1 GiB, M = 1,400,000 and 100,000,000, 5 rounds
#   SIZE_MIB=256 ROUNDS=3 bench/compare.sh
#   PARTS=foreign bench/compare.sh         only the other tool's set (PARTS=own: only ours;
#                                          PARTS=many: only the many-pieces set)
#   MANY_PIECES=0 bench/compare.sh         without the many-pieces set
#   KESTRIX_BENCH=path/to/kestrix-bench bench/compare.sh
set -eu
cd "$(dirname "$0")/.."

bench=${KESTRIX_BENCH:-build/release/bench/kestrix-bench}
if [ ! -x "$bench" ]; then
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/release --target kestrix-bench >/dev/null
fi
size_mib=${SIZE_MIB:-1024}
rounds=${ROUNDS:-5}
sizes=${SIZES:-"1400000 100000000"}
parts=${PARTS:-"own foreign many"}
wants() { case " $parts " in *" $1 "*) return 0 ;; esac; return 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
echo "Making $size_mib MiB of random bytes in $work ..."
head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$work/src.bin"

now() { date +%s.%N; }
# Runs a command, prints its wall time in seconds.
# The writes of the command before are flushed first (untimed): otherwise
# whichever tool runs next pays for their write-back.
timed() {
    sync
    start=$(now)
    "$@" > "$work/last.out"
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
rss() { sed -n 's/.*peak_rss_kib=\([0-9]*\).*/\1/p' "$work/last.out"; }

fresh() { rm -rf "$work/k" "$work/s" "$work/out.bin" "$work/cat.bin" "$work/cp.bin" "$work/split.sha256"; mkdir "$work/k" "$work/s"; }
# Another tool's set, numbered volumes from .001, in "$work/v".
foreign_set() { rm -rf "$work/v"; mkdir "$work/v"; split -b "$1" --numeric-suffixes=1 -a 3 "$work/src.bin" "$work/v/src.bin."; }

# The copy alone, as split and cat measure it: Kestrix without its flush.
kestrix_chop() { "$bench" chop "$work/src.bin" "$work/k" "$1" simple --no-flush; }
split_chop() { split -b "$1" -a 4 -d "$work/src.bin" "$work/s/src-"; }
kestrix_join() { "$bench" join "$work/k/src-001.ch1" "$work/out.bin" --no-flush; }
cat_join() { cat "$work"/s/src-* > "$work/cat.bin"; }
# Until the bytes are on the disk: Kestrix as it runs, the others with sync.
kestrix_chop_flushed() { "$bench" chop "$work/src.bin" "$work/k" "$1" simple; }
split_chop_sync() { split -b "$1" -a 4 -d "$work/src.bin" "$work/s/src-" && sync; }
kestrix_join_flushed() { "$bench" join "$work/k/src-001.ch1" "$work/out.bin"; }
cat_join_sync() { cat "$work"/s/src-* > "$work/cat.bin" && sync; }
kestrix_join_foreign() { "$bench" join "$work/v/src.bin.001" "$work/out.bin" --no-flush; }
cat_join_foreign() { cat "$work"/v/src.bin.[0-9]* > "$work/cat.bin"; }
kestrix_join_foreign_flushed() { "$bench" join "$work/v/src.bin.001" "$work/out.bin"; }
cat_join_foreign_sync() { cat "$work"/v/src.bin.[0-9]* > "$work/cat.bin" && sync; }
# Verified against an md5sum list of its pieces, as such sets often come.
foreign_sums() {
    (cd "$work/v" && md5sum src.bin.*) > "$work/v.md5" && mv "$work/v.md5" "$work/v/src.bin.md5"
}
kestrix_join_foreign_sums() { "$bench" join "$work/v/src.bin.001" "$work/out.bin" --checksums; }
tools_join_foreign_sums() {
    (cd "$work/v" && md5sum --quiet -c src.bin.md5) && cat "$work"/v/src.bin.[0-9]* > "$work/cat.bin" && sync
}
cp_copy() { cp "$work/src.bin" "$work/cp.bin"; }
kestrix_chop_sums() { "$bench" chop "$work/src.bin" "$work/k" "$1" simple --checksums --no-flush; }
kestrix_chop_sums_flushed() { "$bench" chop "$work/src.bin" "$work/k" "$1" simple --checksums; }
split_chop_sums() {
    split -b "$1" -a 4 -d "$work/src.bin" "$work/s/src-"
    (cd "$work/s" && sha256sum src-*) > "$work/split.sha256"
    (cd "$work" && sha256sum src.bin) >> "$work/split.sha256"
}
kestrix_join_sums() { "$bench" join "$work/k/src-001.ch1" "$work/out.bin" --checksums --no-flush; }
kestrix_join_sums_flushed() { "$bench" join "$work/k/src-001.ch1" "$work/out.bin" --checksums; }
# The floor of a verify: one SHA-256 pass over the same bytes.
one_sha256_pass() { openssl dgst -sha256 "$work/src.bin"; }
kestrix_verify() { "$bench" verify "$work/k/src-001.ch1"; }
sha256sum_verify() { (cd "$work/k" && sha256sum --quiet --ignore-missing -c src.ch1.sha256); }
cat_join_sums() {
    (cd "$work/s" && sha256sum --quiet --ignore-missing -c "$work/split.sha256")
    cat "$work"/s/src-* > "$work/cat.bin"
    sha256sum "$work/cat.bin"
}
# The flushed runs, on a fresh folder pair, in either order.
flushed() { # M, order (1: kestrix first)
    fresh
    if [ "$2" -eq 1 ]; then
        kcf="$kcf $(timed kestrix_chop_flushed "$1")"
        scf="$scf $(timed split_chop_sync "$1")"
        kjf="$kjf $(timed kestrix_join_flushed)"
        cjf="$cjf $(timed cat_join_sync)"
    else
        scf="$scf $(timed split_chop_sync "$1")"
        kcf="$kcf $(timed kestrix_chop_flushed "$1")"
        cjf="$cjf $(timed cat_join_sync)"
        kjf="$kjf $(timed kestrix_join_flushed)"
    fi
    cmp -s "$work/src.bin" "$work/out.bin" || { echo "flushed joined file differs from the source" >&2; exit 1; }
    # The same two runs with checksums, on a fresh pair.
    fresh
    kcsf="$kcsf $(timed kestrix_chop_sums_flushed "$1")"
    kjsf="$kjsf $(timed kestrix_join_sums_flushed)"
    cmp -s "$work/src.bin" "$work/out.bin" || { echo "flushed verified joined file differs from the source" >&2; exit 1; }
}
# The checksummed runs, on a fresh folder pair, in either order.
with_sums() { # M, order (1: kestrix first)
    fresh
    if [ "$2" -eq 1 ]; then
        kcs="$kcs $(timed kestrix_chop_sums "$1")"; r=$(rss); [ "$r" -gt "$sums_rss" ] && sums_rss=$r
        scs="$scs $(timed split_chop_sums "$1")"
        kjs="$kjs $(timed kestrix_join_sums)"
        cjs="$cjs $(timed cat_join_sums)"
        kv="$kv $(timed kestrix_verify)"
        sv="$sv $(timed sha256sum_verify)"
        ov="$ov $(timed one_sha256_pass)"
    else
        ov="$ov $(timed one_sha256_pass)"
        scs="$scs $(timed split_chop_sums "$1")"
        kcs="$kcs $(timed kestrix_chop_sums "$1")"; r=$(rss); [ "$r" -gt "$sums_rss" ] && sums_rss=$r
        cjs="$cjs $(timed cat_join_sums)"
        kjs="$kjs $(timed kestrix_join_sums)"
        sv="$sv $(timed sha256sum_verify)"
        kv="$kv $(timed kestrix_verify)"
    fi
    cmp -s "$work/src.bin" "$work/out.bin" || { echo "verified joined file differs from the source" >&2; exit 1; }
}

for M in $sizes; do
    wants own || continue
    kc=""; sc=""; kj=""; cj=""; cc=""; chop_rss=0; join_rss=0
    kcs=""; scs=""; kjs=""; cjs=""; kv=""; sv=""; ov=""; sums_rss=0
    kcf=""; scf=""; kjf=""; cjf=""; kcsf=""; kjsf=""
    round=1
    while [ "$round" -le "$rounds" ]; do
        fresh
        if [ $((round % 2)) -eq 1 ]; then
            kc="$kc $(timed kestrix_chop "$M")"; r=$(rss); [ "$r" -gt "$chop_rss" ] && chop_rss=$r
            sc="$sc $(timed split_chop "$M")"
            kj="$kj $(timed kestrix_join)"; r=$(rss); [ "$r" -gt "$join_rss" ] && join_rss=$r
            cj="$cj $(timed cat_join)"
            cc="$cc $(timed cp_copy)"
        else
            cc="$cc $(timed cp_copy)"
            sc="$sc $(timed split_chop "$M")"
            kc="$kc $(timed kestrix_chop "$M")"; r=$(rss); [ "$r" -gt "$chop_rss" ] && chop_rss=$r
            cj="$cj $(timed cat_join)"
            kj="$kj $(timed kestrix_join)"; r=$(rss); [ "$r" -gt "$join_rss" ] && join_rss=$r
        fi
        cmp -s "$work/src.bin" "$work/out.bin" || { echo "joined file differs from the source" >&2; exit 1; }
        flushed "$M" $((round % 2))
        with_sums "$M" $((round % 2))
        round=$((round + 1))
    done
    # shellcheck disable=SC2086
    { kc=$(median $kc); sc=$(median $sc); kj=$(median $kj); cj=$(median $cj); cc=$(median $cc); }
    # shellcheck disable=SC2086
    { kcs=$(median $kcs); scs=$(median $scs); kjs=$(median $kjs); cjs=$(median $cjs); kv=$(median $kv); sv=$(median $sv); ov=$(median $ov); }
    # shellcheck disable=SC2086
    { kcf=$(median $kcf); scf=$(median $scf); kjf=$(median $kjf); cjf=$(median $cjf); kcsf=$(median $kcsf); kjsf=$(median $kjsf); }
    echo "M = $M ($rounds rounds, medians):"
    echo "  chop  kestrix ${kc}s  split -b ${sc}s  cp ${cc}s   speed vs split $(ratio "$sc" "$kc")x, time vs cp $(ratio "$kc" "$cc")x, peak RSS ${chop_rss} KiB"
    echo "  join  kestrix ${kj}s  cat      ${cj}s  cp ${cc}s   speed vs cat   $(ratio "$cj" "$kj")x, time vs cp $(ratio "$kj" "$cc")x, peak RSS ${join_rss} KiB"
    echo "  chop on the disk  kestrix ${kcf}s  split -b && sync ${scf}s   time ratio $(ratio "$kcf" "$scf")x (target <= 1.00)"
    echo "  join on the disk  kestrix ${kjf}s  cat > f && sync ${cjf}s   time ratio $(ratio "$kjf" "$cjf")x (target <= 1.00)"
    echo "  chop with checksums  kestrix ${kcs}s  split -b + sha256sum ${scs}s   time ratio $(ratio "$kcs" "$scs")x, peak RSS ${sums_rss} KiB"
    echo "  join verifying       kestrix ${kjs}s  sha256sum -c + cat + sha256sum ${cjs}s   time ratio $(ratio "$kjs" "$cjs")x"
    echo "  kestrix with checksums vs without, the copy alone (time): chop ${kcs}s/${kc}s $(ratio "$kcs" "$kc")x, join ${kjs}s/${kj}s $(ratio "$kjs" "$kj")x (target <= 1.50)"
    echo "  kestrix with checksums vs without, on the disk (time): chop ${kcsf}s/${kcf}s $(ratio "$kcsf" "$kcf")x, join ${kjsf}s/${kjf}s $(ratio "$kjsf" "$kjf")x (target <= 1.50)"
    echo "  verify  kestrix ${kv}s  sha256sum -c ${sv}s   time ratio $(ratio "$kv" "$sv")x; one SHA-256 pass ${ov}s, ratio $(ratio "$kv" "$ov")x"
done

# Another tool's set: the same engine, so the same speed as ours.
for M in $sizes; do
    wants foreign || continue
    foreign_set "$M"
    foreign_sums
    kf=""; cf=""; kff=""; cff=""; kfs=""; tfs=""; foreign_rss=0
    round=1
    while [ "$round" -le "$rounds" ]; do
        rm -f "$work/out.bin" "$work/cat.bin"
        if [ $((round % 2)) -eq 1 ]; then
            kf="$kf $(timed kestrix_join_foreign)"; r=$(rss); [ "$r" -gt "$foreign_rss" ] && foreign_rss=$r
            cf="$cf $(timed cat_join_foreign)"
            kff="$kff $(timed kestrix_join_foreign_flushed)"
            cff="$cff $(timed cat_join_foreign_sync)"
            kfs="$kfs $(timed kestrix_join_foreign_sums)"
            tfs="$tfs $(timed tools_join_foreign_sums)"
        else
            tfs="$tfs $(timed tools_join_foreign_sums)"
            kfs="$kfs $(timed kestrix_join_foreign_sums)"
            cf="$cf $(timed cat_join_foreign)"
            kf="$kf $(timed kestrix_join_foreign)"; r=$(rss); [ "$r" -gt "$foreign_rss" ] && foreign_rss=$r
            cff="$cff $(timed cat_join_foreign_sync)"
            kff="$kff $(timed kestrix_join_foreign_flushed)"
        fi
        cmp -s "$work/src.bin" "$work/out.bin" || { echo "joined numbered volumes differ from the source" >&2; exit 1; }
        round=$((round + 1))
    done
    pieces=$(find "$work/v" -type f -name 'src.bin.[0-9]*' | wc -l)
    # shellcheck disable=SC2086
    { kf=$(median $kf); cf=$(median $cf); kff=$(median $kff); cff=$(median $cff); kfs=$(median $kfs); tfs=$(median $tfs); }
    echo "M = $M, split --numeric-suffixes=1 -a 3 set of $pieces pieces ($rounds rounds, medians):"
    echo "  join  kestrix ${kf}s  cat ${cf}s   speed vs cat $(ratio "$cf" "$kf")x, peak RSS ${foreign_rss} KiB"
    echo "  join on the disk  kestrix ${kff}s  cat > f && sync ${cff}s   time ratio $(ratio "$kff" "$cff")x (target <= 1.00)"
    echo "  join verifying against md5sum's list  kestrix ${kfs}s  md5sum -c + cat > f && sync ${tfs}s   time ratio $(ratio "$kfs" "$tfs")x, time vs kestrix on the disk without $(ratio "$kfs" "$kff")x"
done

many=${MANY_PIECES:-100000}
if [ "$many" -gt 0 ] && wants many; then
    # Tiny pieces: the time goes to opening files and to the work per piece,
    # which must stay linear in the count.
    rm -rf "$work/k" "$work/s" "$work/out.bin" "$work/cat.bin" "$work/cp.bin"
    mkdir "$work/many"
    head -c $((many * 100 - 50)) /dev/urandom > "$work/many.bin"
    "$bench" chop "$work/many.bin" "$work/many" 100 simple --checksums > /dev/null
    many_join() { "$bench" join "$work/many/many-001.ch1" "$work/out.bin" "$@"; }
    many_verify() { "$bench" verify "$work/many/many-001.ch1"; }
    mj=""; mjs=""; mv=""
    round=1
    while [ "$round" -le "$rounds" ]; do
        rm -f "$work/out.bin"
        if [ $((round % 2)) -eq 1 ]; then
            mj="$mj $(timed many_join)"; rm -f "$work/out.bin"
            mjs="$mjs $(timed many_join --checksums)"
            mv="$mv $(timed many_verify)"
        else
            mv="$mv $(timed many_verify)"
            mjs="$mjs $(timed many_join --checksums)"; rm -f "$work/out.bin"
            mj="$mj $(timed many_join)"
        fi
        cmp -s "$work/many.bin" "$work/out.bin" || { echo "joined file differs from the source" >&2; exit 1; }
        round=$((round + 1))
    done
    # shellcheck disable=SC2086
    { mj=$(median $mj); mjs=$(median $mjs); mv=$(median $mv); }
    echo "$many pieces of 100 bytes ($rounds rounds, medians):"
    echo "  join ${mj}s, join verifying ${mjs}s (time ratio $(ratio "$mjs" "$mj")x), verify ${mv}s"
fi
