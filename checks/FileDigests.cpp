// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileDigests.h"

#include "Files.h"

namespace kestrix {

void digestFiles(const std::vector<FileToDigest>& files, DigestPipeline& digests, ProgressMeter& meter,
                 FileFaults* faults)
{
    // The meter shows each file's name and may throw Cancelled before the file is opened, so a
    // cancel is seen at least once per file.
    for (const FileToDigest& file : files) {
        meter.setCurrent(file.name);
        meter.report();
        meter.pollCancel();
        InputFile in(file.path, faults);
        for (;;) {
            const std::span<std::byte> block = digests.freeBlock();
            const std::size_t got = in.read(block.data(), block.size());
            digests.submit(got);
            meter.advance(std::int64_t(got));
            // Only a short read ends the file, so a file whose size is a multiple of the block
            // size ends with one extra, empty submit.
            if (got < block.size())
                break;
        }
        in.close();
        // Closes this file's digest so the next file's bytes start a new piece.
        digests.endPiece();
    }
    meter.setCurrent(std::string());
    meter.report();
}

} // namespace kestrix
