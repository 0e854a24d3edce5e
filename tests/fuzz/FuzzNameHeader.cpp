// SPDX-License-Identifier: GPL-3.0-or-later
// The name header reader and what the join page makes of the name it finds.
#include "FuzzCheck.h"
#include "NameHeader.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

using namespace kestrix;

namespace {

std::size_t dollarsIn(std::string_view bytes)
{
    return std::size_t(std::count(bytes.begin(), bytes.end(), '$'));
}

// Every converted name is valid UTF-8, and a name that is already valid UTF-8 comes through
// unchanged. When isSafeFileName accepts the result, it must be non-empty, not "." or "..", and
// free of slashes, backslashes, control bytes and DEL.
void checkProposable(std::string_view bytes)
{
    const std::string shown = headerNameToUtf8(bytes);
    FUZZ_CHECK(isValidUtf8(shown));
    if (isValidUtf8(bytes))
        FUZZ_CHECK(shown == bytes);
    if (!isSafeFileName(shown))
        return;
    FUZZ_CHECK(!shown.empty() && shown != "." && shown != "..");
    // unsigned char makes bytes from 0x80 up compare as large values, so the multi-byte parts of
    // UTF-8 pass the range test.
    for (unsigned char c : shown)
        FUZZ_CHECK(c != '/' && c != '\\' && c >= 0x20 && c != 0x7f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const NameHeader header = scanNameHeader(bytes);
    // The reader looks at no more than kNameHeaderLimit bytes, so a header must end inside this
    // window.
    const std::string_view looked = bytes.substr(0, std::min(bytes.size(), kNameHeaderLimit));
    if (header.found) {
        const auto length = std::size_t(header.length);
        // The minimum of 3 bytes is the case of an empty name. Input "ab$$$" gives length 5 and
        // name "ab".
        FUZZ_CHECK(length >= 3 && length <= looked.size());
        FUZZ_CHECK(bytes[length - 1] == '$');
        FUZZ_CHECK(dollarsIn(bytes.substr(0, length)) == 3);
        FUZZ_CHECK(header.name == bytes.substr(0, length - 3));
        checkProposable(header.name);
    } else {
        // Without a header, the window holds fewer than three '$'.
        FUZZ_CHECK(dollarsIn(looked) < 3);
        FUZZ_CHECK(header.length == 0 && header.name.empty());
    }
    // The raw input goes through the same conversion checks whether or not a header was found.
    checkProposable(bytes);

    // A name without "$" that fits reads back whole, whatever data follows.
    std::string name(bytes);
    name.erase(std::remove(name.begin(), name.end(), '$'), name.end());
    // The name is cut to kNameHeaderLimit - 3 so that it and the three extra header bytes fit
    // inside the window.
    name.resize(std::min(name.size(), kNameHeaderLimit - 3));
    FUZZ_CHECK(canImbedName(name));
    const NameHeader back = scanNameHeader(makeNameHeader(name) + std::string(bytes));
    // The header is the name plus three bytes: name "abc" gives length 6.
    FUZZ_CHECK(back.found && back.name == name && back.length == std::int64_t(name.size() + 3));
    return 0;
}

std::string fuzzOutcome(std::string_view bytes)
{
    const NameHeader header = scanNameHeader(bytes);
    if (!header.found)
        return "no header";
    return "header of " + std::to_string(header.length) + " bytes, name " +
           (isSafeFileName(headerNameToUtf8(header.name)) ? "proposed" : "not proposed");
}
