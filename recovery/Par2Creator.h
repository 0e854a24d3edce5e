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
#include "Par2PacketWriter.h"
#include "Progress.h"
#include "RecoveryEncoder.h"
#include "Staging.h"
#include "WorkerPool.h"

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
    std::uint64_t sliceSize = 0; // a multiple of 4
    std::uint32_t recoverySlices = 0; // 1 ... 65535
    std::string folder; // where the files are written, under their names
    std::string shownFolder; // the folder failures name
    // When given, the files are staged there instead, after what it holds,
    // and take their names when it is published (folder is not used).
    Staging* staging = nullptr;
    std::string base;
    Flush flush = Flush::ToDisk;
    std::size_t memoryCap = 0; // bytes; 0: the machine's cap
    unsigned threads = 0; // 0: one for each processor
    FileFaults* faults = nullptr; // a test's staged read errors
};

struct Par2Created {
    std::vector<std::string> names; // index first, then the volumes
    std::uint64_t inputSlices = 0;
    int passes = 0; // reads of the files for the recovery slices
    const char* kernel = "";
};

// The recovery memory cap of this machine.
std::size_t recoveryMemoryCap();

// How the recovery slices are made under a memory cap (0: the machine's):
// `perPass` of them at a time, in `passes` groups, with input batches of
// `batchSlices` slices.
struct Par2Passes {
    std::size_t batchSlices = 1;
    std::uint32_t perPass = 1;
    int passes = 1;
};
Par2Passes par2PassesFor(std::uint64_t sliceSize, std::uint32_t recoverySlices, std::size_t memoryCap);

// The work of writing a set once its files are hashed, in the units its
// progress counts: the bytes of `readingPasses` reads of the files, and of
// the recovery slices written.
std::int64_t par2WritingWork(std::int64_t totalBytes, std::uint64_t sliceSize, std::uint32_t recoverySlices,
                             int readingPasses);

// The files' order in the set (indices into `entries`, whose names,
// lengths and quick hashes are known): by their ids, as the main packet
// lists them; their slices are numbered in this order.
std::vector<std::size_t> par2FileOrder(const std::vector<par2::FileEntry>& entries);

// Writes the set. Files of the names must not exist in `folder` (they are
// created, never replaced). A cancel (polled between blocks) throws
// Cancelled; what was written stays for the caller to remove (or in the
// staging, which removes it). Progress counts the bytes read and written.
Par2Created createPar2(const Par2Job& job, OperationObserver* observer = nullptr);

// The rest of createPar2 once the files are hashed (`entries` in the order
// of job.inputs, every hash filled): the recovery slices, reading the files
// for each group of exponents, and the files. `firstGroup`, when given,
// already holds the first group's slices (exponents 0 ... count-1), made
// while the files were written; its pool is `pool`. Progress goes on from
// `workDone` of `workTotal`.
Par2Created writePar2Set(const Par2Job& job, const std::vector<par2::FileEntry>& entries, WorkerPool& pool,
                         RecoveryEncoder* firstGroup, OperationObserver* observer, std::int64_t workDone,
                         std::int64_t workTotal);

} // namespace kestrix
