// SPDX-License-Identifier: GPL-3.0-or-later
// Other tools' check files. The input's first line is the check file's name,
// which gives its kind (x.sfv, x.crc, x.md5, SHA256SUMS, ...); the rest is
// its text. Whatever the parser accepts is well formed, and digest lists
// written back in the coreutils form parse to the same entries.
#include "CheckFiles.h"
#include "FuzzCheck.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

using namespace kestrix;

namespace {

// The fuzz input cut in two: the check file's name, whose kind decides how the text is read, and
// the text itself. Both are views into the fuzzer's bytes and live only as long as those bytes do.
struct Input {
    std::string_view name;
    std::string_view text;
};

// Only the first newline splits. "x.md5\nab\ncd" gives name "x.md5" and text "ab\ncd". An input
// without a newline is all name with an empty text, and a carriage return before the newline stays
// in the name.
Input split(std::string_view input)
{
    const std::size_t end = input.find('\n');
    if (end == std::string_view::npos)
        return {input, {}};
    return {input.substr(0, end), input.substr(end + 1)};
}

// A coreutils line as md5sum and the others write it.
std::string sumsLine(const CheckEntry& entry)
{
    // A name with no backslash, newline or carriage return is written as digest, two spaces, name.
    // Otherwise the line starts with a backslash and each of those three characters becomes a
    // two-character escape, so a name holding a newline still takes one line.
    if (entry.name.find_first_of("\\\n\r") == std::string::npos)
        return entry.hexDigest + "  " + entry.name + "\n";
    std::string name;
    for (char c : entry.name)
        name += c == '\\'   ? std::string("\\\\")
                : c == '\n' ? std::string("\\n")
                : c == '\r' ? std::string("\\r")
                            : std::string(1, c);
    return "\\" + entry.hexDigest + "  " + name + "\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Input input = split(std::string_view(reinterpret_cast<const char*>(data), size));
    // A name whose kind is not recognised gives no parse and nothing to check.
    const std::optional<CheckFileType> type = checkFileTypeOf(input.name);
    if (!type)
        return 0;
    const CheckParse parsed = parseCheckText(input.text, *type);
    // One more line than there are newlines: empty text counts as one line, and "a\nb\n" counts as
    // three, the last one empty.
    const auto lines = std::size_t(std::count(input.text.begin(), input.text.end(), '\n')) + 1;
    if (!parsed.ok()) {
        FUZZ_CHECK(parsed.badLine <= lines);
        FUZZ_CHECK(parsed.entries.size() + parsed.unusableLines <= lines);
        return 0;
    }
    // An accepted parse holds at least one entry.
    FUZZ_CHECK(!parsed.entries.empty());
    // An accepted CrcFile text gives exactly one entry.
    FUZZ_CHECK(type->format != CheckFormat::CrcFile || parsed.entries.size() == 1);
    std::set<std::string> names;
    for (const CheckEntry& entry : parsed.entries) {
        // The digest length is fixed by the algorithm, and only lowercase hex digits are kept.
        FUZZ_CHECK(entry.hexDigest.size() == hexLength(type->algorithm));
        FUZZ_CHECK(std::all_of(entry.hexDigest.begin(), entry.hexDigest.end(),
                               [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
        FUZZ_CHECK(!entry.name.empty());
        FUZZ_CHECK(entry.name.find('\0') == std::string::npos);
        FUZZ_CHECK(!entry.name.starts_with("./"));
        // insert's second member is false for a name seen before, so the names are distinct across
        // entries.
        FUZZ_CHECK(names.insert(entry.name).second);
    }
    // Only Sums lists are written back, through sumsLine. Parsing that text again must succeed and
    // give equal entries, which also exercises the escaped form for awkward names.
    if (type->format == CheckFormat::Sums) {
        std::string text;
        for (const CheckEntry& entry : parsed.entries)
            text += sumsLine(entry);
        const CheckParse again = parseCheckText(text, *type);
        FUZZ_CHECK(again.ok());
        FUZZ_CHECK(again.entries == parsed.entries);
    }
    return 0;
}

std::string fuzzOutcome(std::string_view text)
{
    const Input input = split(text);
    const std::optional<CheckFileType> type = checkFileTypeOf(input.name);
    if (!type)
        return "not a check file's name";
    const CheckParse parsed = parseCheckText(input.text, *type);
    if (!parsed.ok())
        return parsed.badLine == 0 ? "refused: " + parsed.problem : "refused at line " + std::to_string(parsed.badLine);
    return "accepted, " + std::to_string(parsed.entries.size()) + (parsed.entries.size() == 1 ? " entry" : " entries");
}
