// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Hashing whole files without copying them, for a verify: each file is one
// piece of `digests`, and the next block is read while the last is hashed.
#include "DigestPipeline.h"
#include "FileFaults.h"
#include "ProgressMeter.h"

#include <string>
#include <vector>

namespace kestrix {

struct FileToDigest {
    std::string path;
    std::string name; // as the meter shows it, without the folder
};

// The meter tells each block's progress and may cancel (Cancelled); a file
// that cannot be read throws FileError. The digests are collected by the
// caller with digests.finish().
void digestFiles(const std::vector<FileToDigest>& files, DigestPipeline& digests, ProgressMeter& meter,
                 FileFaults* faults = nullptr);

} // namespace kestrix
