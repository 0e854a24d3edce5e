// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How other tools name the pieces of a plain byte-wise split, and the
// counter each name stands for.
//
// Numbered volumes: NAME.001, NAME.002, ... (archivers, other splitters,
// `split -d -a 3 FILE FILE.`): the counter is the last extension, padded with
// zeros to a width of three or more digits, and written plainly once it
// outgrows the padding (.999, .1000). Sets count from .000 or from .001.
//
// split's names: PREFIX, a suffix, an additional suffix (often none):
// xaa, xab, ... Letters a-z, digits with -d, or hex digits 0-9a-f with -x.
// A fixed length (-a N) keeps its width; split's default length 2 widens
// after its last suffix by taking the last letter into the prefix: ... yz,
// zaaa, zaab, ... yzzz, zzaaaa (with digits ... 89, 9000, ... 9899, 990000;
// with hex digits ... ef, f000).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix {

// The forms of set a join tells; another tool's naming is one of the two
// in the middle.
enum class SetForm {
    Own, // BASE-001.ch1 ...: our set rule, or a file that is no other tool's
    NumberedVolumes, // NAME.001 ...
    SplitPieces, // xaa ...
    ArchiveVolume, // RAR, ZIP, ARJ volumes: listed as nothing, said in a box
};

// The characters a counter is written in.
enum class CounterChars { Letters, Digits, Hex };

bool isCounterChar(char c, CounterChars chars);

struct ForeignNaming {
    SetForm form = SetForm::NumberedVolumes; // NumberedVolumes or SplitPieces
    std::string prefix; // before the counter: "movie.mkv.", "x"
    std::string suffix; // after it, split's --additional-suffix: "", ".part"
    CounterChars chars = CounterChars::Digits;
    int width = 3; // the volumes' padding, or the (first) length of split's suffix
    bool widening = false; // split's default length: widens after the last suffix
    std::int64_t start = 1; // the first piece's counter value: 0 or 1

    bool operator==(const ForeignNaming&) const = default;

    // The counter value a piece name stands for; nothing for any other name.
    std::optional<std::int64_t> valueOf(std::string_view name) const;
    // The name of counter value `value`; empty when the naming has none.
    std::string nameOf(std::int64_t value) const;
    // The name has the shape of the set's pieces (prefix, counter
    // characters, suffix) whether or not it is one: a name of that shape
    // that is no piece is a stray inside the set.
    bool looksLikePiece(std::string_view name) const;

    // The piece's place in the set, 1 for the first; 0 for no piece.
    std::int64_t counterOf(std::string_view name) const;
    // The name of the piece at place `counter` (1-based).
    std::string pieceName(std::int64_t counter) const { return nameOf(counter - 1 + start); }
    std::string firstName() const { return nameOf(start); }

    // The kind read-out: "Numbered volumes (.001)", "split pieces (xaa)".
    std::string kindText() const;
    // The joined file's name: NAME of NAME.001; split's prefix less one
    // trailing ".", "-" or "_", and none when that leaves split's default
    // prefix "x", nothing, or no plain file name.
    std::string proposedName() const;
};

} // namespace kestrix
