// SPDX-License-Identifier: GPL-3.0-or-later
// Our checksum file's parser: whatever it accepts is well formed, and what is
// written from it parses back to the same entries.
#include "CheckFiles.h"
#include "FuzzCheck.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

using namespace kestrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The program's own checksum file type, whose digests must be 64 lowercase hex characters.
    const CheckParse parsed = parseCheckText(text, kSetChecksumType);
    const auto lines = std::size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    if (!parsed.ok()) {
        // Unlike the other check files, a refusal here always points at a line counted from 1 and
        // carries a problem text.
        FUZZ_CHECK(parsed.badLine >= 1 && parsed.badLine <= lines);
        FUZZ_CHECK(!parsed.problem.empty());
        FUZZ_CHECK(parsed.entries.size() < lines); // the bad line is none of them
    }

    // The entry checks run on refused parses too, over whatever entries the refused parse kept.
    std::set<std::string> names;
    for (const CheckEntry& entry : parsed.entries) {
        FUZZ_CHECK(entry.hexDigest.size() == 64);
        FUZZ_CHECK(std::all_of(entry.hexDigest.begin(), entry.hexDigest.end(),
                               [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
        FUZZ_CHECK(!entry.name.empty());
        FUZZ_CHECK(entry.name.find('\0') == std::string::npos);
        FUZZ_CHECK(names.insert(entry.name).second);
        const std::string line = checksumLine(entry);
        // There is one newline and it comes at the end, so every entry writes exactly one line
        // whatever its name holds.
        FUZZ_CHECK(line.back() == '\n' && std::count(line.begin(), line.end(), '\n') == 1);
    }

    // Written back with formatChecksums, the entries must parse again without refusal and compare
    // equal, even those kept from a refused parse.
    const CheckParse again = parseCheckText(formatChecksums(parsed.entries), kSetChecksumType);
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again.entries == parsed.entries);
    return 0;
}

std::string fuzzOutcome(std::string_view text)
{
    const CheckParse parsed = parseCheckText(text, kSetChecksumType);
    if (!parsed.ok())
        return "refused at line " + std::to_string(parsed.badLine);
    return "accepted, " + std::to_string(parsed.entries.size()) + (parsed.entries.size() == 1 ? " entry" : " entries");
}
