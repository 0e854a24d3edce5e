// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveVolumes.h"

#include "AsciiCase.h"
#include "MessageText.h"

#include <algorithm>
#include <unordered_set>

namespace kestrix {

namespace {

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An extension in the selected name's own letter case: ".RAR" beside ".R00".
std::string inCaseOf(std::string_view example, std::string_view extension)
{
    const bool upper = std::any_of(example.begin(), example.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    std::string out(extension);
    if (upper)
        std::transform(out.begin(), out.end(), out.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; });
    return out;
}

struct Numbered {
    std::string_view format;
    std::string_view letters; // of the numbered volumes' extension: "r" of .r00
    std::string_view mainExtension; // the volume that is not numbered
    bool mainNeeded; // numbered volumes count only with the main one beside them
};

// The numbered-extension formats; .zx before .z, so .zx01 is not read as .z.
constexpr Numbered kNumbered[] = {
    {"RAR", "r", ".rar", false},
    {"ZIP", "zx", ".zipx", false},
    {"ZIP", "z", ".zip", false},
    {"ARJ", "a", ".arj", true},
};

} // namespace

std::optional<ArchiveVolume> archiveVolumeOf(std::string_view name, const std::vector<std::string>& folderNames)
{
    const std::string lower = asciiLowered(name);
    std::unordered_set<std::string> present;
    for (const std::string& other : folderNames)
        present.insert(asciiLowered(other));

    const std::size_t dot = lower.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return std::nullopt;
    const std::string_view extension = std::string_view(lower).substr(dot);
    const std::string_view base = name.substr(0, dot);

    // NAME.partN.rar: the first volume has the same number of digits.
    if (extension == ".rar") {
        const std::size_t part = lower.rfind(".part", dot);
        if (part != std::string::npos && part + 5 < dot &&
            allDigits(std::string_view(lower).substr(part + 5, dot - part - 5))) {
            const std::size_t digits = dot - part - 5;
            std::string first = std::string(name.substr(0, part + 5)) + std::string(digits - 1, '0') + "1" +
                                std::string(name.substr(dot));
            return ArchiveVolume{"RAR", std::move(first)};
        }
    }
    for (const Numbered& format : kNumbered) {
        const std::string_view letters = format.letters;
        const std::string lowerBase = asciiLowered(base);
        // A numbered volume: .r00, .z01, .zx01, .a01.
        if (extension.size() >= 1 + letters.size() + 2 && extension.substr(1, letters.size()) == letters &&
            allDigits(extension.substr(1 + letters.size()))) {
            if (format.mainNeeded && !present.count(lowerBase + std::string(format.mainExtension)))
                continue;
            return ArchiveVolume{std::string(format.format),
                                 std::string(base) + inCaseOf(name.substr(dot), format.mainExtension)};
        }
        // The main volume, when a numbered one lies beside it.
        if (extension == format.mainExtension) {
            const std::string numbered = lowerBase + "." + std::string(letters);
            for (const char* first : {"00", "01"})
                if (present.count(numbered + first))
                    return ArchiveVolume{std::string(format.format), std::string(name)};
        }
    }
    return std::nullopt;
}

std::string archiveKindText(const ArchiveVolume& volume)
{
    return volume.format + " archive volume";
}

std::string archiveVolumeMessage(const ArchiveVolume& volume, std::string_view selectedName)
{
    const std::string opened =
        volume.format == "ZIP" ? "its volume " + quotedName(volume.openName) + ", which holds the archive's directory,"
                               : "its first volume, " + quotedName(volume.openName) + ",";
    return quotedName(selectedName) + " is a volume of a " + (volume.format == "ZIP" ? "spanned " : "") +
           volume.format +
           " archive, not a piece of a plain split file, so Kestrix does not join it.\r\r"
           "The archive is put back together by opening " +
           opened + " in an archiver that reads " + volume.format +
           " archives; it reads the other volumes from beside it.";
}

} // namespace kestrix
