#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Kestrix in pipelines, as a shell user runs it without a display: a chop of
# standard input, of a FIFO and of a /proc file, a join to standard output,
# a damaged piece that stops it before the first byte, and a Ctrl+C in the
# middle of a stream that publishes nothing.
#   check-streams.sh PROGRAM
set -u
set -o pipefail
kestrix=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-streams-XXXXXX")
trap 'exec 7>&- 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

head -c 300000 /dev/urandom >src

# A pipe in, pieces as split would cut them, the same bytes out.
mkdir a && (cd a && cat ../src | "$kestrix" chop - -b d.bin -s 100k --checksums -q) || fail "chop of a pipe"
[ "$(ls a)" = "$(printf 'd.bin-001.ch1\nd.bin-002.ch1\nd.bin-003.ch1\nd.bin.ch1.sha256')" ] || fail "pieces of a pipe: $(ls a)"
(cd a && sha256sum --quiet --ignore-missing -c d.bin.ch1.sha256) || fail "the checksum file of a pipe's chop does not check"
"$kestrix" join a/d.bin-001.ch1 -o - | cmp -s - src && ok "chop - | join -o - gives the bytes back" ||
    fail "join -o - differs from the source"

# tar through both ends.
mkdir -p tree/sub b && echo one >tree/sub/f && head -c 5000 /dev/urandom >tree/g
tar c tree | (cd b && "$kestrix" chop - -b t.tar -s 1k -k imbedded -q) || fail "chop of tar's output"
[ "$("$kestrix" join b/t.tar-001.ch2 -o - | tar t | sort | tr '\n' ' ')" = "tree/ tree/g tree/sub/ tree/sub/f " ] &&
    ok "tar c | chop -; join -o - | tar t" || fail "tar t of the joined stream"

# A damaged piece with check data: nothing on standard output, status 1.
printf 'X' | dd of=a/d.bin-002.ch1 bs=1 seek=7 conv=notrunc 2>/dev/null
"$kestrix" join a/d.bin-001.ch1 -o - >out 2>err
status=$?
[ $status -eq 1 ] && [ ! -s out ] && grep -q "d.bin-002.ch1" err && ok "a damaged piece writes nothing" ||
    fail "damaged piece: status $status, $(wc -c <out) bytes out, $(cat err)"

# Standard input needs a name for the pieces; an empty one makes none.
"$kestrix" chop - -s 1k </dev/null >/dev/null 2>err
[ $? -eq 2 ] && grep -q "Give -b BASE" err && ok "chop - without -b" || fail "chop - without -b: $(cat err)"
mkdir e && (cd e && "$kestrix" chop - -b e -q </dev/null 2>../err)
[ $? -eq 1 ] && [ -z "$(ls -A e)" ] && ok "an empty stream writes nothing" || fail "empty stream: $(ls -A e) $(cat err)"

# A FIFO elsewhere is read as a stream, its pieces in the current folder,
# never beside it.
mkdir f fifo && mkfifo fifo/p
(head -c 2500 src >fifo/p &)
(cd f && "$kestrix" chop ../fifo/p -s 1k -q --no-checksums) || fail "chop of a FIFO"
[ "$(ls f | tr '\n' ' ')" = "p-001.ch1 p-002.ch1 p-003.ch1 " ] && [ "$(ls fifo)" = p ] &&
    ok "a FIFO is chopped as a stream into the current folder" || fail "FIFO: $(ls f) / $(ls fifo)"

# A /proc file says it is empty; its bytes are read all the same.
mkdir p && (cd p && "$kestrix" chop /proc/self/status -b status -s 100 -q) || fail "chop of /proc/self/status"
[ -s p/status-001.ch1 ] && ok "a /proc file is read as a stream" || fail "/proc: $(ls p)"

# Ctrl+C in the middle: the writer still holds the pipe open, the first
# piece is being written; nothing takes a real name, nothing is left.
mkdir c && mkfifo c.in
(cd c && exec "$kestrix" chop - -b big -s 1k -q <../c.in 2>../c.err) &
pid=$!
exec 7>c.in
head -c 4000 src >&7
for _ in $(seq 100); do
    ls -A c | grep -q 'kestrix-part' && break
    sleep 0.1
done
ls -A c | grep -q 'kestrix-part' || fail "the stream chop wrote no staging file"
kill -INT $pid
exec 7>&-
wait $pid
status=$?
[ $status -eq 130 ] && [ -z "$(ls -A c)" ] && ok "Ctrl+C mid-stream publishes nothing" ||
    fail "Ctrl+C: status $status, left: $(ls -A c), said: $(cat c.err)"

exit $((failures > 0))
