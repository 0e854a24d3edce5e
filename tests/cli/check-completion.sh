#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion: commands, options per command, option values, and
# pieces for the commands that take one.
#   check-completion.sh kestrix.bash-completion
set -u
# shellcheck source=/dev/null
source "$1" || { echo "FAIL: cannot source $1"; exit 1; }
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch a-001.ch1 a-002.ch1 b-001.CH2 notes.txt movie.mkv.001 movie.mkv.002 xaa xab part00 part01 "my file-001.ch1"
mkdir sets

# complete LINE...: the words of a command line, the last one being completed.
complete_line() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _kestrix
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

expect() { # expected, words...
    local expected=$1
    shift
    local got
    got=$(complete_line "$@")
    if [[ $got != "$expected" ]]; then
        echo "FAIL: '$*' completes to '$got', not '$expected'"
        status=1
    fi
}

expect "chop" kestrix ch
expect "--help --page --version" kestrix --
expect "--size" kestrix chop --si
expect "--checksums" kestrix chop big.bin --ch
expect "imbedded simple" kestrix chop big.bin -k ""
expect "imbedded" kestrix chop big.bin --kind = i
expect "imbedded simple" kestrix chop big.bin --kind =
expect "sets" kestrix chop big.bin -d ""
expect "--recovery" kestrix chop big.bin --rec
expect "10%" kestrix chop big.bin --recovery 1
expect "20%" kestrix chop big.bin -r 2
expect "--directory --force --help --no-flush --output --quiet --repair --resume --unchecked" kestrix join --
expect "repair" kestrix rep
expect "a-001.ch1 a-002.ch1" kestrix repair a
expect "--help --quiet" kestrix repair --
expect "a-001.ch1 a-002.ch1 b-001.CH2 movie.mkv.001 movie.mkv.002 my file-001.ch1 part00 sets xaa" kestrix join ""
expect "a-001.ch1 a-002.ch1" kestrix verify a
expect "--help" kestrix list --
expect "movie.mkv.001 movie.mkv.002" kestrix list mo
expect "xaa" kestrix verify x
expect "part00" kestrix repair p
# Quoted and escaped words match the files they name.
expect "my file-001.ch1" kestrix join "'my f"
expect "my file-001.ch1" kestrix join '"my'
expect "my file-001.ch1" kestrix join 'my\ f'
expect "a-001.ch1 a-002.ch1 b-001.CH2 movie.mkv.001 movie.mkv.002 my file-001.ch1 notes.txt part00 part01 sets xaa xab" kestrix chop ""
# The window's page, and the sizes by name.
expect "--page" kestrix --pa
expect "join" kestrix --page j
expect "join" kestrix --page = j
expect "notes.txt" kestrix --page=chop n
expect "fat32" kestrix chop big.bin -s fa
expect "dvd dvddl" kestrix chop big.bin --size = dv
[[ $status -eq 0 ]] && echo "ok: bash completion"
exit $status
