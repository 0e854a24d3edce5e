// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A PAR2 set made while its files are written: each byte handed in goes
// into the slice checksums, the files' MD5s and the first group of
// recovery slices (all on worker threads, while the caller moves the next
// block), so the files need not be read again unless the recovery slices
// take more than the memory cap.
//
// The slices are numbered in the order of the files' ids, and an id needs
// the file's first 16 KiB, so the files are announced up front: name,
// length and the MD5 of those bytes, as the writer expects them to be. What
// then arrives is checked against that; when it differs (the source changed
// while it was read), asExpected() says no and the caller makes the set
// from the written files instead.
#include "Md5Lanes.h"
#include "Par2Creator.h"
#include "Par2PacketWriter.h"
#include "RecoveryEncoder.h"
#include "WorkerPool.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrix {

struct Par2ExpectedFile {
    std::string name;
    std::uint64_t length = 0;
    par2::Md5 quickHash{}; // MD5 of its first 16 KiB (all of it when shorter)
    // Where the file can be read once complete, for a large one: its MD5
    // is then taken from there on a thread of its own as it ends, so that
    // large files are hashed side by side (an MD5 is a chain through the
    // whole file, slower than the copy) instead of one after the other.
    // Empty: hashed as its bytes come.
    std::string readBackPath;
};

// Files at least this large are worth reading back for their MD5: their
// hashing would hold the copy up for longer than the page cache costs.
inline constexpr std::uint64_t kPar2ReadBackBytes = 32u << 20;

class Par2Stream {
public:
    // Refuses (std::invalid_argument) what createPar2 refuses.
    Par2Stream(std::vector<Par2ExpectedFile> files, std::uint64_t sliceSize, std::uint32_t recoverySlices,
               std::size_t memoryCap = 0, unsigned threads = 0);
    ~Par2Stream();
    Par2Stream(const Par2Stream&) = delete;
    Par2Stream& operator=(const Par2Stream&) = delete;

    // The next bytes of the current file (the first file at the start).
    void add(const void* data, std::size_t bytes);
    // Where the next bytes of the current file go, up to `most` of them:
    // bytes read there and then handed to add() are not copied. Empty when
    // the current file has had all its bytes (or the bytes went astray).
    std::span<std::byte> space(std::size_t most);
    // The current file is complete; the next one starts.
    void endFile();
    // Waits for the work handed over; whether every file came as announced.
    bool finish();

    // Writes the set (job.inputs naming the files written, in the announced
    // order, for any further passes), after finish() said yes. Progress
    // counts par2WritingWork(..., passes - 1) from `workDone`.
    Par2Created write(const Par2Job& job, OperationObserver* observer, std::int64_t workDone = 0);
    // What write() counts, the bytes of its further passes and of the
    // recovery slices.
    std::int64_t writingWork() const;

    std::int64_t sliceSize() const { return std::int64_t(sliceSize_); }
    std::int64_t recoverySlices() const { return recoverySlices_; }

private:
    struct SlotNote {
        std::size_t file = 0;
        std::size_t slice = 0; // within its file
        std::size_t bytes = 0; // real ones, before the zeros
        bool lastOfFile = false;
    };
    RecoveryEncoder::SideTasks sideTasks(const std::uint8_t* data, std::size_t slots);
    void openSlot();
    void endSlice();
    void readBack(std::size_t file);
    void startReader();
    void stopReaders() noexcept;

    const std::uint64_t sliceSize_;
    const std::uint32_t recoverySlices_;
    const std::size_t memoryCap_;
    std::vector<par2::FileEntry> entries_;
    std::vector<par2::Md5> expectedQuick_;
    std::vector<std::size_t> firstSlice_; // each file's first slice in the set's numbering
    std::int64_t totalBytes_ = 0;
    Par2Passes passes_;
    WorkerPool pool_;
    std::optional<RecoveryEncoder> encoder_;

    // Where the bytes handed in stand.
    std::size_t file_ = 0;
    std::uint64_t at_ = 0; // within the file
    std::uint8_t* slot_ = nullptr;
    std::size_t filled_ = 0;
    bool astray_ = false; // the bytes left the announced files
    std::vector<SlotNote> notes_; // of the batch being filled
    std::vector<SlotNote> working_; // of the batch at work
    // The MD5s of the files whose bytes are at work.
    std::vector<std::unique_ptr<Md5Chain>> whole_;
    std::vector<std::unique_ptr<par2::Md5Stream>> quick_;
    std::vector<std::string> readBack_;
    std::deque<std::future<void>> readers_;
    std::vector<std::size_t> waiting_; // files complete, to be read back together
    std::atomic<bool> stopping_{false};
};

} // namespace kestrix
