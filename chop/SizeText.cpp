#include "SizeText.h"

#include "Errors.h"
#include "MessageText.h"
#include "NumberText.h"
#include "SizePresets.h"

#include <array>
#include <string>

namespace kestrix {

namespace {

struct Unit {
    std::string_view suffix;
    std::int64_t bytes;
};

// Longest first, so "KB" is not read as a "K" after "...B".
constexpr std::array kUnits = {
    Unit{"KiB", 1024},       Unit{"MiB", 1024 * 1024}, Unit{"GiB", 1024 * 1024 * 1024},
    Unit{"KB", 1000},        Unit{"MB", 1000 * 1000},  Unit{"GB", 1000 * 1000 * 1000},
    Unit{"K", 1024},         Unit{"M", 1024 * 1024},   Unit{"G", 1024 * 1024 * 1024},
};

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

std::int64_t parseSizeText(std::string_view text)
{
    for (const Unit& unit : kUnits) {
        if (!endsWith(text, unit.suffix))
            continue;
        const std::string number = RemoveCommas(text.substr(0, text.size() - unit.suffix.size()));
        // Before a unit only digits, as split takes them: no sign, no blank.
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
            throw ConvertError(text);
        std::int64_t count = 0;
        try {
            count = StrToInt64(number);
        } catch (const ConvertError&) {
            throw ConvertError(text);
        }
        // Checked before multiplying, which could overflow beyond it.
        if (count > kLargestPieceSize || count * unit.bytes > kLargestPieceSize)
            throw Refusal("Max File Size to Create " + quotedName(text) + " is more than a piece can hold, " +
                          bytesText(kLargestPieceSize) + ".");
        return count * unit.bytes;
    }
    return StrToInt(RemoveCommas(text));
}

} // namespace kestrix
