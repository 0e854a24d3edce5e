// SPDX-License-Identifier: GPL-3.0-or-later
#include "CompanionNames.h"

#include "PieceNaming.h"
#include "Staging.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

namespace kestrix {

namespace {

// These suffixes follow the set key BASE.EXT: with key K, the names are K.sha256 and K.par2.
constexpr std::string_view kChecksumSuffix = ".sha256";
constexpr std::string_view kPar2Suffix = ".par2";
// Recovery volumes are KEY.volF+C.par2, where F and C are zero-padded decimal numbers.
constexpr std::string_view kVolumeMark = ".vol";

// The kit's names after BASE, in the order Companion lists them.
constexpr std::array<std::pair<Companion, std::string_view>, 3> kKitSuffixes = {{
    {Companion::KitShellScript, ".join.sh"},
    {Companion::KitCmdScript, ".join.cmd"},
    {Companion::KitReadme, ".README.txt"},
}};

// The tags of the run files, in the order RunFile lists them.
constexpr std::array<std::pair<RunFile, std::string_view>, 4> kRunFileTags = {{
    {RunFile::SetLock, "lock"},
    {RunFile::SetJournal, "journal"},
    {RunFile::OutputLock, "joinlock"},
    {RunFile::OutputJournal, "joinjournal"},
}};

// Comparing sizes first keeps substr from being given a start past the end.
bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Pads with zeros up to the width and never truncates: padded(7, 3) is "007", and padded(1234, 3)
// is "1234".
std::string padded(std::uint32_t value, std::size_t width)
{
    std::string text = std::to_string(value);
    return std::string(width > text.size() ? width - text.size() : 0, '0') + text;
}

// A run of decimal digits read back; nothing when it is empty, holds
// anything else or is too large.
std::optional<std::uint32_t> numberOf(std::string_view digits)
{
    // At most ten digits are accepted, which is enough for UINT32_MAX (4294967295). Ten digits
    // cannot overflow the 64-bit accumulator, and the range check below rejects values such as
    // 4294967296.
    if (digits.empty() || digits.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
    }
    if (value > UINT32_MAX)
        return std::nullopt;
    return std::uint32_t(value);
}

// BASE and EXT of a set's key "BASE.EXT"; nothing without a base before one
// of our extensions.
std::optional<std::pair<std::string, std::string>> splitKey(std::string_view key)
{
    // At least one character of base must come before the extension, so a key that is only an
    // extension does not split. The simple extension is tried first.
    for (const std::string_view extension : {kSimpleExtension, kNameImbeddedExtension})
        if (key.size() > extension.size() && endsWith(key, extension))
            return std::pair{std::string(key.substr(0, key.size() - extension.size())), std::string(extension)};
    return std::nullopt;
}

} // namespace

std::string setKeyOf(std::string_view base, std::string_view pieceExtension)
{
    return std::string(base) + std::string(pieceExtension);
}

std::optional<std::string> baseOfPrefix(std::string_view prefixName)
{
    // One character or more must precede the trailing "-": "a-" gives "a", while "-" and "a" give
    // nothing.
    if (prefixName.size() < 2 || prefixName.back() != '-')
        return std::nullopt;
    return std::string(prefixName.substr(0, prefixName.size() - 1));
}

// Checksum and recovery names hang off the key BASE.EXT, but kit names hang off BASE alone, so the
// piece extension is ignored for them.
std::string makeCompanionName(const CompanionName& name)
{
    const std::string key = setKeyOf(name.base, name.pieceExtension);
    switch (name.what) {
    case Companion::ChecksumFile: return key + std::string(kChecksumSuffix);
    case Companion::RecoveryIndex: return key + std::string(kPar2Suffix);
    case Companion::RecoveryVolume:
        // For example, firstSlice 3 with firstWidth 2 and sliceCount 10 with countWidth 3 give
        // KEY.vol03+010.par2.
        return key + std::string(kVolumeMark) + padded(name.firstSlice, name.firstWidth) + "+" +
               padded(name.sliceCount, name.countWidth) + std::string(kPar2Suffix);
    case Companion::KitShellScript:
    case Companion::KitCmdScript:
    // The three kit kinds leave the switch for the table below, where each has an entry, so the
    // entry find_if returns is one of them.
    case Companion::KitReadme: break;
    }
    const auto kit = std::find_if(kKitSuffixes.begin(), kKitSuffixes.end(),
                                  [&](const auto& entry) { return entry.first == name.what; });
    return name.base + std::string(kit->second);
}

std::string makeRunFileName(RunFile what, std::string_view key)
{
    const auto tag =
        std::find_if(kRunFileTags.begin(), kRunFileTags.end(), [&](const auto& entry) { return entry.first == what; });
    // Run files are staging names built by stagingNameOf from the key and the RunFile's tag.
    return stagingNameOf(key, tag->second);
}

std::optional<RunFileName> parseRunFileName(std::string_view name)
{
    // Only a staged run name whose tag is one of the four in kRunFileTags yields a RunFileName,
    // which carries the entry's shown name.
    const std::optional<RunName> run = parseRunName(name);
    if (!run || run->kind != RunName::Kind::Staged)
        return std::nullopt;
    for (const auto& [what, tag] : kRunFileTags)
        if (run->entry.tag == tag)
            return RunFileName{what, run->entry.shown};
    return std::nullopt;
}

bool isRunFileTag(std::string_view tag)
{
    return std::any_of(kRunFileTags.begin(), kRunFileTags.end(),
                       [&](const auto& entry) { return entry.second == tag; });
}

std::optional<CompanionName> parseCompanionName(std::string_view name)
{
    CompanionName found;
    // Kit suffixes are tried first, with at least one character before the suffix; any name ending
    // in ".join.sh" is taken as that kit file, whatever precedes it.
    for (const auto& [what, suffix] : kKitSuffixes) {
        if (name.size() > suffix.size() && endsWith(name, suffix)) {
            found.what = what;
            found.base = std::string(name.substr(0, name.size() - suffix.size()));
            return found;
        }
    }
    // A key ending in a set extension is split into BASE and extension; otherwise the whole key is
    // the base and pieceExtension keeps its default.
    if (name.size() > kChecksumSuffix.size() && endsWith(name, kChecksumSuffix)) {
        const std::string_view key = name.substr(0, name.size() - kChecksumSuffix.size());
        found.what = Companion::ChecksumFile;
        if (const auto split = splitKey(key))
            std::tie(found.base, found.pieceExtension) = *split;
        else
            found.base = std::string(key); // the old name, BASE.sha256
        return found;
    }
    // Any other name must end in .par2, or it is not a companion.
    if (!endsWith(name, kPar2Suffix))
        return std::nullopt;
    std::string_view key = name.substr(0, name.size() - kPar2Suffix.size());
    found.what = Companion::RecoveryIndex;
    // KEY.volF+C: the digits after the last ".vol", split at the "+".
    if (const std::size_t mark = key.rfind(kVolumeMark); mark != std::string_view::npos) {
        const std::string_view numbers = key.substr(mark + kVolumeMark.size());
        const std::size_t plus = numbers.find('+');
        const std::optional<std::uint32_t> first =
            plus == std::string_view::npos ? std::nullopt : numberOf(numbers.substr(0, plus));
        const std::optional<std::uint32_t> count =
            plus == std::string_view::npos ? std::nullopt : numberOf(numbers.substr(plus + 1));
        if (first && count) {
            found.what = Companion::RecoveryVolume;
            found.firstSlice = *first;
            found.sliceCount = *count;
            // The widths are kept so that makeCompanionName rebuilds the same padding: "vol007+12"
            // gives widths 3 and 2, and padded writes "007" and "12" again.
            found.firstWidth = plus;
            found.countWidth = numbers.size() - plus - 1;
            key = key.substr(0, mark);
        }
    }
    // Unlike a checksum file, an index or volume name has no fallback to a bare base: without a
    // set extension at the end of its key, it is no companion.
    const auto split = splitKey(key);
    if (!split)
        return std::nullopt;
    std::tie(found.base, found.pieceExtension) = *split;
    return found;
}

} // namespace kestrix
