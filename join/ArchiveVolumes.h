// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Volumes of archives that span several files. They are no plain split:
// each format's volumes carry their own headers, and only an archiver that
// reads the format puts the files back together.
//
//   RAR   NAME.part1.rar, NAME.part2.rar, ...   or  NAME.rar, NAME.r00, NAME.r01, ...
//   ZIP   NAME.z01, NAME.z02, ..., NAME.zip      (.zipx: NAME.zx01, ...)
//   ARJ   NAME.arj, NAME.a01, NAME.a02, ...
//
// Letter case does not matter: such sets often come from Windows.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

struct ArchiveVolume {
    std::string format; // "RAR", "ZIP", "ARJ"
    std::string openName; // the volume an archiver opens: the first, or for ZIP the .zip
};

// Whether `name` is a volume of a spanned archive, `folderNames` holding the
// names beside it: a lone NAME.rar, NAME.zip or NAME.arj is an archive of
// its own, and a volume only with one of its numbered volumes beside it.
std::optional<ArchiveVolume> archiveVolumeOf(std::string_view name, const std::vector<std::string>& folderNames);

// The kind read-out: "RAR archive volume".
std::string archiveKindText(const ArchiveVolume& volume);
// The plain box's text for the selected volume.
std::string archiveVolumeMessage(const ArchiveVolume& volume, std::string_view selectedName);

} // namespace kestrix
