// SPDX-License-Identifier: GPL-3.0-or-later
// BASE.README.txt: what the pieces are and how to join them, for someone
// who has never heard of Kestrix. Platform line ends are not known for a
// text read anywhere, so it has CRLF ends, which every editor shows right.
#include "JoinKit.h"

#include "NumberText.h"

#include <algorithm>

namespace kestrix {

namespace {

// A word as a reader would type it: bare when nothing in it is special
// to sh, quoted otherwise.
std::string typed(std::string_view word)
{
    const bool plain = !word.empty() && word.front() != '-' &&
                       word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._+,-") ==
                           std::string_view::npos;
    return plain ? std::string(word) : shQuoted(word);
}

std::string crlf(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Patterns matching the pieces in counter order: each counter width apart,
// since a sorted BASE-*.ch1 puts BASE-1000.ch1 before BASE-101.ch1.
std::string piecePatterns(const KitSet& set)
{
    const std::string extension(pieceExtensionOf(set.kind));
    const std::size_t widest = std::max<std::size_t>(3, std::to_string(set.pieces.size()).size());
    std::string text;
    for (std::size_t width = 3; width <= widest; ++width) {
        std::string digits;
        for (std::size_t i = 0; i < width; ++i)
            digits += "[0-9]";
        text += (width == 3 ? "./" : " ./") + typed(set.base + "-") + digits + extension;
    }
    return text;
}

} // namespace

std::string kitReadme(const KitSet& set)
{
    const KitNames names = kitNamesFor(set.base);
    const std::size_t count = set.pieces.size();
    const std::string first = set.pieces.empty() ? std::string() : set.pieces.front().name;
    const std::string last = set.pieces.empty() ? std::string() : set.pieces.back().name;
    const bool imbedded = set.headerLength > 0;
    std::string t;
    t += "The file \"" + set.joinedName + "\" in " + std::to_string(count) + (count == 1 ? " piece" : " pieces") +
         "\n\n";
    t += "The files " + first + (count > 1 ? " to " + last : std::string()) + " are the pieces of the file\n\"" +
         set.joinedName + "\" (" + AddCommas(set.joinedSize) +
         " bytes), chopped by Kestrix. Put them all in one\nfolder with this file and the two join scripts " +
         names.shellScript + " and\n" + names.cmdScript + ", then join them in one of these ways.\n\n";
    if (imbedded)
        t += "The first piece starts with the file's name and \"$$$\" (" + std::to_string(set.headerLength) +
             " bytes), which are not\npart of the file: the scripts and Kestrix leave them out.\n\n";
    else
        t += "The pieces hold nothing but the file's bytes, in order.\n\n";

    t += "Linux, macOS and other Unix systems: open a terminal in the folder and run\n\n"
         "    sh ./" +
         typed(names.shellScript) +
         "\n\n"
         "Windows: open a Command Prompt in the folder (in Explorer, type cmd in the\n"
         "address bar) and run\n\n"
         "    \"" +
         names.cmdScript +
         "\"\n\n"
         "Kestrix: open " +
         first +
         " on its Join page, or run\n\n"
         "    kestrix join ./" +
         typed(first) + "\n\n";
    t += "The scripts first check that every piece is there and has its size and its\n"
         "SHA-256 checksum (where the system has sha256sum, shasum, openssl or\n"
         "certutil; otherwise they say so and check the sizes only). A missing or\n"
         "damaged piece is named and nothing is written. Otherwise the pieces are\n"
         "joined in order under a temporary name, which becomes \"" +
         set.joinedName +
         "\" only\nwhen the joined file is complete and its checksum is the original's. An\n"
         "existing file is never replaced: give another name after the script's name\n"
         "to join into that name instead.\n\n";

    t += "By hand\n\n";
    t += "On Linux or macOS, in the folder (the patterns keep the pieces in order\npast 999 of them):\n\n";
    if (imbedded)
        t += "    cat " + piecePatterns(set) + " | tail -c +" + std::to_string(set.headerLength + 1) + " > ./" +
             typed(set.joinedName) + "\n\n";
    else
        t += "    cat " + piecePatterns(set) + " > ./" + typed(set.joinedName) + "\n\n";
    if (!imbedded) {
        t += "On Windows, in a Command Prompt in the folder, name the pieces in order:\n\n"
             "    copy /b \"" +
             first + "\"";
        if (count > 1)
            t += "+\"" + set.pieces[1].name + "\"" + (count > 2 ? "+... " : " ");
        else
            t += " ";
        t += "\"" + set.joinedName + "\"\n\n";
    } else {
        t += "Windows has no command that leaves out the name at the start of the first\n"
             "piece: use the script or Kestrix there.\n\n";
    }
    if (!set.checksumFile.empty())
        t += "To check the pieces by hand, run  sha256sum -c ./" + typed(set.checksumFile) +
             "\nin the folder (on macOS: shasum -a 256 -c): each line that names a piece\nmust say OK. "
             "The list below holds the same checksums.\n\n";
    t += "To check a piece by hand, compare its SHA-256 checksum (sha256sum NAME,\n"
         "shasum -a 256 NAME, or certutil -hashfile NAME SHA256 on Windows) with\nthe list below.\n\n";
    t += "The file: " + set.joinedName + "\n  " + AddCommas(set.joinedSize) + " bytes, SHA-256 " + set.joinedSha256 +
         "\n\nThe pieces, in order:\n";
    for (const KitPiece& piece : set.pieces)
        t += "  " + piece.name + "  " + AddCommas(piece.size) + " bytes, SHA-256 " + piece.sha256 + "\n";
    return crlf(t);
}

std::int64_t kitSizeBound(std::string_view base, PieceKind kind, std::int64_t pieceCount, std::int64_t maxSize,
                          std::int64_t headerLength, std::string_view joinedName, std::int64_t joinedSize,
                          std::string_view checksumFile)
{
    // The texts of one and of two pieces of the largest size: every piece
    // past the first takes what the second does, and a counter of more
    // than three digits adds its digits to each of the five places that
    // name a piece (one line in the shell script, three in the Windows
    // one, one in the README's list) and to the README's "first to last".
    KitSet set;
    set.base = std::string(base);
    set.kind = kind;
    set.headerLength = headerLength;
    set.joinedName = std::string(joinedName);
    set.joinedSize = joinedSize;
    set.joinedSha256 = std::string(64, '0');
    set.checksumFile = std::string(checksumFile);
    const auto bytes = [&](std::int64_t pieces) {
        set.pieces.clear();
        for (std::int64_t counter = 1; counter <= pieces; ++counter)
            set.pieces.push_back(KitPiece{pieceNameOf(base, counter, kind), maxSize, std::string(64, '0')});
        return std::int64_t(shellJoinScript(set).size() + cmdJoinScript(set).size() + kitReadme(set).size());
    };
    if (pieceCount <= 2)
        return bytes(std::max<std::int64_t>(pieceCount, 0));
    const std::int64_t two = bytes(2);
    const std::int64_t extraDigits = std::int64_t(std::to_string(pieceCount).size()) - 3;
    const std::int64_t countDigits = std::int64_t(std::to_string(pieceCount).size());
    return two + (pieceCount - 2) * (two - bytes(1)) + (pieceCount + 1) * 5 * std::max<std::int64_t>(extraDigits, 0) +
           2 * countDigits;
}

} // namespace kestrix
