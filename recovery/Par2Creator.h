// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes a PAR2 2.0 set for a series of files: the index BASE.par2 (the
// set's description alone) and the volumes BASE.volF+C.par2 holding
// recovery slices F ... F+C-1, 1, 2, 4, ... of them and what is left in
// the last, each with the description again so any one file describes
// the set.
//
// The work: one parallel pass over the files for their hashes (MD5 of the
// whole, of the first 16 KiB, MD5 and CRC32 of each slice), then the
// recovery slices, computed in memory under a cap (an eighth of the
// machine's memory, at most 1 GiB); when they take more, the files are
// read once more for each further group of exponents.
#include "FileFaults.h"
#include "Progress.h"
#include "Staging.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrix {

struct Par2Input {
    std::string name; // as the set records it: a plain name in the set's folder
    std::string path; // where its bytes are read
};

struct Par2Volume {
    std::string name;
    std::uint32_t first = 0; // exponent of its first recovery slice
    std::uint32_t count = 0;
};

// The volumes of `recoverySlices` slices: "BASE.vol0+1.par2",
// "BASE.vol1+2.par2", ..., numbers padded with zeros to the widest.
std::vector<Par2Volume> volumeLayout(const std::string& base, std::uint32_t recoverySlices);

struct Par2Job {
    std::vector<Par2Input> inputs;
    std::uint64_t sliceSize = 0;      // a multiple of 4
    std::uint32_t recoverySlices = 0; // 1 ... 65535
    std::string folder;               // where the files are written, under their names
    std::string shownFolder;          // the folder failures name (the real one, not a staging one)
    std::string base;
    Flush flush = Flush::ToDisk;
    std::size_t memoryCap = 0;        // bytes; 0: the machine's cap
    unsigned threads = 0;             // 0: one for each processor
    FileFaults* faults = nullptr;     // a test's staged read errors
};

struct Par2Created {
    std::vector<std::string> names; // index first, then the volumes
    std::uint64_t inputSlices = 0;
    int passes = 0;                 // reads of the files for the recovery slices
    const char* kernel = "";
};

// The recovery memory cap of this machine.
std::size_t recoveryMemoryCap();

// Writes the set. Files of the names must not exist in `folder` (they are
// created, never replaced). A cancel (polled between blocks) throws
// Cancelled; what was written stays for the caller to remove. Progress
// counts the bytes read.
Par2Created createPar2(const Par2Job& job, OperationObserver* observer = nullptr);

} // namespace kestrix
