// SPDX-License-Identifier: GPL-3.0-or-later
// BASE.join.sh: the join for any POSIX sh. Only what POSIX gives is used
// (wc -c, tail -c +N, cat, ln, mv, rm, sync, command -v, set -C), so dash,
// bash, busybox sh and macOS's sh run it alike. Every piece name is a
// single-quoted word and every path starts with "./" or "/", so no name is
// read as code or as an option.
#include "JoinKit.h"

#include "NumberText.h"

namespace kestrix {

// Single quotes switch off every special character in sh, so only the quote itself needs handling.
// For example, it's becomes 'it'\''s', and an empty text becomes '', still one word.
std::string shQuoted(std::string_view text)
{
    std::string quoted = "'";
    for (const char c : text) {
        // The four characters close the quote, add a backslash-escaped quote outside it, and
        // reopen the quote.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

namespace {

// Fixed text: the checks and the join, driven by the set's list.
constexpr std::string_view kBody = R"SH(
say() {
    printf '%s\n' "$*" >&2
}

part=
fail() {
    say "$*"
    if [ -n "$part" ]; then
        rm -f "$part"
    fi
    exit 1
}
trap 'fail "Stopped: nothing was joined."' HUP INT TERM

# The pieces are beside this script.
case $0 in
*/*)
    here=${0%/*}
    cd "${here:-/}" || fail "Cannot go to the folder of $0."
    ;;
esac

# s: the bytes in file $1, empty when it cannot be read. macOS's wc pads
# the number with blanks.
size_of() {
    s=$(wc -c < "$1" 2> /dev/null) || s=
    s=${s##* }
}

tool=
if command -v sha256sum > /dev/null 2>&1; then
    tool=sha256sum
elif command -v shasum > /dev/null 2>&1; then
    tool=shasum
elif command -v openssl > /dev/null 2>&1; then
    tool=openssl
fi

# d: the SHA-256 of file $1, read on standard input so that no name
# reaches the tool's output.
digest_of() {
    case $tool in
    sha256sum) d=$(sha256sum < "$1") ;;
    shasum) d=$(shasum -a 256 < "$1") ;;
    *) d=$(openssl dgst -sha256 < "$1") && d=${d##* } ;;
    esac || return 1
    d=${d%% *}
}

failed=0
check_size() {
    if [ ! -f "$1" ]; then
        say "The piece ${1#./} is missing."
        failed=1
        return 0
    fi
    size_of "$1"
    if [ "$s" != "$2" ]; then
        say "The piece ${1#./} holds ${s:-no} bytes, not $2: it is damaged or incomplete."
        failed=1
    fi
}

check_digest() {
    if ! digest_of "$1"; then
        say "The piece ${1#./} cannot be read."
        failed=1
    elif [ "$d" != "$3" ]; then
        say "The piece ${1#./} is damaged: its SHA-256 checksum is not the one it was written with."
        failed=1
    fi
}

# $4: bytes of the name at the start of the piece, not part of the file.
append() {
    if [ "$4" -gt 0 ]; then
        tail -c +$(($4 + 1)) < "$1"
    else
        cat < "$1"
    fi
}

if [ $# -gt 1 ]; then
    fail "Usage: sh $0 [NAME]  (joins into NAME, by default '$name')"
fi
out=${1-$name}
if [ -z "$out" ]; then
    fail "The name to join into is empty."
fi
if [ -d "$out" ]; then
    out=${out%/}/$name
fi
case $out in
/*) ;;
*) out=./$out ;;
esac
if [ -e "$out" ] || [ -h "$out" ]; then
    fail "${out#./} already exists and is not replaced. Move it away, or give another name: sh $0 NAME"
fi

pieces check_size
if [ $failed -ne 0 ]; then
    fail "Nothing was joined: the set is not complete. Fetch the pieces named above again."
fi
if [ -n "$tool" ]; then
    say "Checking the pieces' SHA-256 checksums with $tool ..."
    pieces check_digest
    if [ $failed -ne 0 ]; then
        fail "Nothing was joined: fetch the pieces named above again."
    fi
else
    say "No sha256sum, shasum or openssl here: the pieces are checked by their sizes only."
fi

dir=${out%/*}
part=$dir/.${out##*/}.kestrix-part
rm -f "$part" 2> /dev/null
if ! (set -C && : > "$part") 2> /dev/null; then
    part=
    fail "Cannot create a file in ${dir:-/}."
fi
say "Joining into ${out#./} ..."
if ! pieces append > "$part"; then
    fail "Joining failed (is the disk full?): nothing was joined."
fi
size_of "$part"
if [ "$s" != "$total" ]; then
    fail "The joined file holds ${s:-no} bytes, not $total: nothing was joined."
fi
if [ -n "$tool" ]; then
    if ! digest_of "$part" || [ "$d" != "$whole" ]; then
        fail "The joined file's SHA-256 checksum is not the original's: nothing was joined."
    fi
fi
# On the disk before it takes its name; a hard link never replaces a file.
sync
if ln "$part" "$out" 2> /dev/null; then
    rm -f "$part"
elif [ -e "$out" ] || [ -h "$out" ]; then
    fail "${out#./} appeared meanwhile and is not replaced: nothing was joined."
elif ! mv "$part" "$out"; then
    fail "Cannot name the joined file ${out#./}: nothing was joined."
fi
part=
sync
if [ -n "$tool" ]; then
    say "Joined ${out#./}: $total bytes, its SHA-256 checksum the original's."
else
    say "Joined ${out#./}: $total bytes (no checksum tool here to check its bytes)."
fi
exit 0
)SH";

} // namespace

// A generated head is built first: the comments, then name, total and whole, then a pieces
// function listing the set. The fixed kBody follows, reading those variables and calling pieces
// with a command name for each pass. Unlike the cmd script and the README, the text keeps LF ends,
// because sh would take a carriage return as part of a word.
std::string shellJoinScript(const KitSet& set)
{
    // The count appears only in the comment line.
    const std::string count = std::to_string(set.pieces.size());
    // This must start exactly with "#!/bin/sh\n# Joins the ", because isKitFileOf recognises the
    // file by that prefix. The name is shQuoted both in the comment and in name=, while the size
    // and digest go in bare as digits and hex.
    std::string text =
        "#!/bin/sh\n"
        "# Joins the " +
        count + (set.pieces.size() == 1 ? " piece" : " pieces") + " of " + shQuoted(set.joinedName) +
        " back into it, checking every piece first.\n"
        "# Written by Kestrix beside the pieces. Run it with any sh:\n"
        "#     sh ./" +
        shQuoted(kitNamesFor(set.base).shellScript) +
        " [NAME]\n"
        "# NAME, the file to join into, is the original's name unless given; an\n"
        "# existing file is never replaced.\n"
        "\n"
        "name=" +
        shQuoted(set.joinedName) +
        "\n"
        "total=" +
        std::to_string(set.joinedSize) +
        "\n"
        "whole=" +
        set.joinedSha256 +
        "\n"
        "\n"
        "# Each piece in counter order: name, size, SHA-256, and the bytes of\n"
        "# its start that hold the original's name, not part of the file.\n"
        "pieces() {\n";
    // Each line runs "$@" with the piece's four arguments, so "pieces check_size" calls check_size
    // './NAME' SIZE SHA SKIP. "|| return 1" makes "pieces append > $part" fail at the first
    // failing copy. check_size and check_digest still return 0 after setting failed, so every bad
    // piece is named.
    for (std::size_t i = 0; i < set.pieces.size(); ++i) {
        const KitPiece& piece = set.pieces[i];
        // Only the first piece carries the name header. With headerLength 20, its skip is 20 and
        // append runs tail -c +21 on it, while later pieces get 0 and go through cat.
        const std::int64_t skip = i == 0 ? set.headerLength : 0;
        text += "    \"$@\" " + shQuoted("./" + piece.name) + " " + std::to_string(piece.size) + " " + piece.sha256 +
                " " + std::to_string(skip) + " || return 1\n";
    }
    // An sh function body cannot be empty, so ":" keeps pieces valid when the set has no pieces.
    if (set.pieces.empty())
        text += "    :\n";
    text += "}\n";
    // kBody starts with a newline and relies on name, total, whole and pieces being defined above
    // it.
    text += kBody;
    return text;
}

} // namespace kestrix
