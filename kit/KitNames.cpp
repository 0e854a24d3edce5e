// SPDX-License-Identifier: GPL-3.0-or-later
// The kit's file names and the names its scripts can hold.
#include "JoinKit.h"

#include "CompanionNames.h"
#include "Errors.h"
#include "MessageText.h"
#include "NumberText.h"

namespace kestrix {

namespace {

// Why `name` cannot stand in the scripts; empty when it can.
std::string unsafeBecause(std::string_view name)
{
    // Checks run in a fixed order, and the first that fails names the reason. The per-byte checks
    // come first, so a name holding both a tab and a "%" is reported for its control character.
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Line breaks are tested before the general control-character test, which would also catch
        // them since both bytes are below 0x20, so they get their own wording.
        if (byte == '\n' || byte == '\r')
            return "a line break";
        if (byte < 0x20 || byte == 0x7f)
            return "a control character";
        // Every byte of a multi-byte UTF-8 sequence is 0x80 or above, so any name that is not
        // plain ASCII stops here at its first such byte.
        if (byte > 0x7e)
            return "letters beyond plain ASCII, which Windows' cmd reads in its own code page";
    }
    // Only the first of these characters, in this string's order, is reported, even when a name
    // holds several.
    for (const char c : std::string_view("%!^\"")) {
        if (name.find(c) != std::string_view::npos)
            return std::string("\"") + c + "\", which Windows' cmd reads as its own syntax even in quotes";
    }
    for (const char c : std::string_view("<>:|?*\\")) {
        if (name.find(c) != std::string_view::npos)
            return std::string("\"") + c + "\", which Windows file names cannot hold";
    }
    // An empty name passes this and every check above; requireKitNames refuses an empty joined
    // name itself.
    if (!name.empty() && (name.back() == '.' || name.back() == ' '))
        return "a dot or blank at its end, which Windows drops from file names";
    return {};
}

} // namespace

// The kit's names depend on the base alone, since makeCompanionName hangs a fixed suffix on BASE
// for the kit kinds: base "x" gives "x.join.sh", "x.join.cmd" and "x.README.txt".
KitNames kitNamesFor(std::string_view base)
{
    const std::string b(base);
    return {makeCompanionName({Companion::KitShellScript, b}), makeCompanionName({Companion::KitCmdScript, b}),
            makeCompanionName({Companion::KitReadme, b})};
}

std::vector<std::string> kitFileNames(std::string_view base)
{
    const KitNames names = kitNamesFor(base);
    // Same order as the KitNames fields: shell script, cmd script, README.
    return {names.shellScript, names.cmdScript, names.readme};
}

// A kit file is recognised by a line that only this base and kind's kit writes: its first piece's
// name, quoted exactly as shellJoinScript, cmdJoinScript and kitReadme emit it. Any other fileName
// gives false.
bool isKitFileOf(std::string_view base, PieceKind kind, std::string_view fileName, std::string_view text)
{
    // The line each file gives the set's first piece.
    const KitNames names = kitNamesFor(base);
    const std::string first = pieceNameOf(base, 1, kind);
    // Matches shellJoinScript's first line inside pieces(): four blanks, "$@", then "./" plus the
    // first piece name, single-quoted by shQuoted.
    if (fileName == names.shellScript)
        return text.starts_with("#!/bin/sh\n# Joins the ") &&
               text.find("\n    \"$@\" " + shQuoted("./" + first) + " ") != std::string_view::npos;
    // The cmd text is converted to CRLF ends, so both its first line and the checksize line are
    // looked for with "\r\n".
    if (fileName == names.cmdScript)
        return text.starts_with("@echo off\r\n") &&
               text.find("\r\ncall :checksize \".\\" + first + "\" ") != std::string_view::npos;
    // The README has no fixed start to test. Only its list entry is matched: two blanks, the first
    // piece's name, two more blanks.
    if (fileName == names.readme)
        return text.find("\r\nThe pieces, in order:\r\n  " + first + "  ") != std::string_view::npos;
    return false;
}

void requireKitPieceCount(std::int64_t pieceCount)
{
    // Exactly 99,999 pieces is allowed and 100,000 is refused; "\r\r" separates the message's two
    // paragraphs.
    if (pieceCount > kKitPieceLimit)
        throw Refusal("A join kit is written for at most " + AddCommas(kKitPieceLimit) +
                      " pieces, and this chop makes " + AddCommas(pieceCount) +
                      ": its scripts would take hours to check them one by one."
                      "\r\rChoose a larger size, or chop without a join kit.");
}

void requireKitNames(std::string_view base, PieceKind kind, std::string_view joinedName)
{
    // The base is what the pieces and the kit's files have of their own.
    const std::string pieces = pieceNameOf(base, 1, kind);
    // The base is tested rather than each piece name, but the refusal shows the first piece's
    // name, since that is what the user sees on disk.
    if (const std::string why = unsafeBecause(base); !why.empty())
        throw Refusal("A join kit cannot be written for the pieces " + quotedName(pieces) + ": their name holds " +
                      why + ".\r\rChoose another base file name, or chop without a join kit.");
    // Tested before unsafeBecause, which returns nothing for an empty name and so would let it
    // through.
    if (joinedName.empty())
        throw Refusal("A join kit needs the name of the file it joins.");
    if (const std::string why = unsafeBecause(joinedName); !why.empty())
        throw Refusal("A join kit cannot be written for the file " + quotedName(joinedName) + ": its name holds " +
                      why + ".\r\rRename the file, or chop without a join kit.");
}

} // namespace kestrix
