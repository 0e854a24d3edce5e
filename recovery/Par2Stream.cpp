// SPDX-License-Identifier: GPL-3.0-or-later
#include "Par2Stream.h"

#include "Digest.h"
#include "Errors.h"
#include "Files.h"
#include "Gf16.h"
#include "Md5Lanes.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <stdexcept>

namespace kestrix {

// Checks the set, then builds one entry per file with room for ceil(length / sliceSize) slice
// checksums. At slice size 4, a 10-byte file takes (10 + 3) / 4 = 3 and an empty file takes none.
// Each file's first slot number is then assigned in par2FileOrder's order, so slot numbers follow
// that order rather than the order bytes arrive in.
Par2Stream::Par2Stream(std::vector<Par2ExpectedFile> files, std::uint64_t sliceSize, std::uint32_t recoverySlices,
                       std::size_t memoryCap, unsigned threads) :
    sliceSize_(sliceSize), recoverySlices_(recoverySlices), memoryCap_(memoryCap), pool_(threads)
{
    if (files.empty() || sliceSize == 0 || sliceSize % 4 || recoverySlices == 0 || recoverySlices > gf16::kOrder)
        throw std::invalid_argument(
            "Par2Stream: a set needs files, a slice size (a multiple of 4) and 1 ... 65535 "
            "recovery slices");
    std::uint64_t slices = 0;
    for (Par2ExpectedFile& file : files) {
        par2::FileEntry entry;
        entry.name = std::move(file.name);
        entry.length = file.length;
        entry.quickHash = file.quickHash;
        const std::size_t count = std::size_t((file.length + sliceSize - 1) / sliceSize);
        entry.sliceHashes.resize(count);
        entry.sliceCrcs.resize(count);
        slices += count;
        totalBytes_ += std::int64_t(file.length);
        expectedQuick_.push_back(file.quickHash);
        readBack_.push_back(std::move(file.readBackPath));
        entries_.push_back(std::move(entry));
    }
    // The limit applies to all files together, so it is checked once every entry is counted.
    if (slices > gf16::kMostInputSlices)
        throw std::invalid_argument("Par2Stream: more than 32768 input slices");
    firstSlice_.resize(entries_.size());
    std::size_t next = 0;
    for (std::size_t f : par2FileOrder(entries_)) {
        firstSlice_[f] = next;
        next += entries_[f].sliceHashes.size();
    }
    passes_ = par2PassesFor(sliceSize_, recoverySlices_, memoryCap_);
    whole_.resize(entries_.size());
    quick_.resize(entries_.size());
    encoder_.emplace(pool_, std::size_t(sliceSize_), 0, passes_.perPass, passes_.batchSlices);
    // For each batch, the encoder hands sideTasks the batch's slot bytes and slot count, so the
    // checksums are taken from the same memory the recovery data is computed from.
    encoder_->sideWork = [this](const std::uint8_t* data, std::size_t slots) { return sideTasks(data, slots); };
}

Par2Stream::~Par2Stream()
{
    // Its running tasks use the hashes below: they end first.
    encoder_.reset();
    // Readers hold references into entries_ and readBack_, so they must end while these still
    // exist.
    stopReaders();
}

// Readers check stopping_ before each round of reads, so each one ends after at most one more
// round. Whatever they threw is dropped.
void Par2Stream::stopReaders() noexcept
{
    stopping_ = true;
    for (std::future<void>& reader : readers_) {
        try {
            reader.get();
        } catch (...) {
            // Stopped: its failure no longer matters.
        }
    }
    readers_.clear();
}

// Queues file f to have its whole-file MD5 read back from disk. With 10 files, a file below 7
// waits until 8 are queued. For f = 7, 8 or 9, f + 3 >= 10, so the group already waiting starts
// first and f then gets a reader of its own.
void Par2Stream::readBack(std::size_t f)
{
    // The files that end well before the pass go side by side, in groups
    // as large as the lanes; the last few each on a thread of its own, as
    // one MD5 alone runs faster than one lane and they end the pass.
    constexpr std::size_t kLanes = 8;
    constexpr std::size_t kAloneAtEnd = 3;
    if (f + kAloneAtEnd >= entries_.size()) {
        startReader();
        waiting_.push_back(f);
    } else {
        waiting_.push_back(f);
        if (waiting_.size() < kLanes)
            return;
    }
    startReader();
}

void Par2Stream::startReader()
{
    if (waiting_.empty())
        return;
    // As many at once as there are workers; the oldest is done first.
    if (readers_.size() >= pool_.threads()) {
        // get() also rethrows that reader's failure, such as the FileError for a short read, into
        // this caller.
        readers_.front().get();
        readers_.pop_front();
    }
    // The waiting list moves into the task. waiting_ is cleared afterwards so the next group
    // starts empty.
    readers_.push_back(std::async(std::launch::async, [this, files = std::move(waiting_)] {
        struct Reading {
            Reading(const std::string& path, par2::FileEntry& e, std::size_t bytes) :
                file(path), entry(e), buffer(bytes)
            {
            }
            InputFile file;
            par2::FileEntry& entry;
            Md5Chain md5;
            std::uint64_t at = 0;
            std::vector<std::uint8_t> buffer;
        };
        std::vector<std::unique_ptr<Reading>> reading;
        // When files share rounds, each reads 256 KiB at a time; a file alone reads 1 MiB.
        const std::size_t bufferBytes = files.size() > 1 ? 256u << 10 : 1u << 20;
        for (std::size_t f : files)
            reading.push_back(std::make_unique<Reading>(readBack_[f], entries_[f], bufferBytes));
        std::vector<Md5Part> parts;
        // Each round reads the next buffer of every unfinished file and hashes them together. A
        // round with nothing left to read ends the loop.
        do {
            if (stopping_)
                return;
            parts.clear();
            for (const std::unique_ptr<Reading>& r : reading) {
                const std::size_t now = std::size_t(std::min<std::uint64_t>(bufferBytes, r->entry.length - r->at));
                if (now == 0)
                    continue;
                // A short read means the file on disk is shorter than the length the set gave it.
                if (r->file.readAt(r->buffer.data(), now, std::int64_t(r->at)) != now)
                    throw FileError("The file changed while its recovery data was written", 0, r->file.path());
                parts.push_back(Md5Part{&r->md5, r->buffer.data(), now});
                r->at += now;
            }
            md5UpdateSideBySide(parts);
        } while (!parts.empty());
        for (const std::unique_ptr<Reading>& r : reading) {
            r->entry.fullHash = r->md5.final();
            // sideTasks takes no separate MD5 for a file exactly one slice long, so that slice's
            // MD5 is filled in from the whole-file hash here.
            if (r->entry.length == sliceSize_)
                r->entry.sliceHashes[0] = r->entry.fullHash;
        }
    }));
    waiting_.clear();
}

// Copies bytes into the encoder's slots, one file after another. Each step takes the least of what
// is left of the input, of the slot and of the file, so a slot never holds two files' bytes. At
// slice size 4, adding 6 bytes of a 10-byte file fills slot 0 and ends it, then puts 2 bytes in
// slot 1. Bytes past the last file, or past a full file before endFile, set astray_, and
// everything after that is ignored.
void Par2Stream::add(const void* data, std::size_t bytes)
{
    const auto* from = static_cast<const std::uint8_t*>(data);
    while (bytes > 0 && !astray_) {
        if (file_ >= entries_.size() || at_ >= entries_[file_].length) {
            astray_ = true;
            break;
        }
        if (!slot_)
            openSlot();
        const std::size_t now =
            std::size_t(std::min<std::uint64_t>({bytes, sliceSize_ - filled_, entries_[file_].length - at_}));
        // When the bytes already sit where space() pointed, only the counters move.
        if (from != slot_ + filled_)
            std::memcpy(slot_ + filled_, from, now);
        filled_ += now;
        at_ += now;
        from += now;
        bytes -= now;
        if (filled_ == sliceSize_)
            endSlice();
    }
}

void Par2Stream::openSlot()
{
    // At slice size 4 with at_ = 8, this is slice 2 of the file; the slot number adds the file's
    // first slice.
    const std::size_t slice = std::size_t(at_ / sliceSize_);
    slot_ = encoder_->slot(firstSlice_[file_] + slice);
    filled_ = 0;
    notes_.push_back(SlotNote{file_, slice, 0, false});
}

// Offers room in the current slot for writing in place; passing the span's start to add then
// counts the bytes without a copy. The span is empty when astray or when the current file needs no
// more bytes, so endFile must be called before the next file's bytes.
std::span<std::byte> Par2Stream::space(std::size_t most)
{
    if (astray_ || file_ >= entries_.size() || at_ >= entries_[file_].length)
        return {};
    if (!slot_)
        openSlot();
    const std::size_t free =
        std::size_t(std::min<std::uint64_t>({most, sliceSize_ - filled_, entries_[file_].length - at_}));
    return {reinterpret_cast<std::byte*>(slot_ + filled_), free};
}

void Par2Stream::endSlice()
{
    // The tail is zeroed because the format pads a file's last slice. The note keeps the real byte
    // count for the MD5 chains.
    std::memset(slot_ + filled_, 0, std::size_t(sliceSize_) - filled_);
    notes_.back().bytes = filled_;
    // With no slot open, the next add or space opens the following one.
    slot_ = nullptr;
}

void Par2Stream::endFile()
{
    if (astray_)
        return;
    // A file must get exactly its given length. Anything else marks the stream astray, and finish
    // then returns false.
    if (file_ >= entries_.size() || at_ != entries_[file_].length) {
        astray_ = true;
        return;
    }
    if (slot_)
        endSlice();
    par2::FileEntry& entry = entries_[file_];
    // An empty file has no slots, so its hashes are set here to the MD5 of no bytes.
    if (entry.length == 0) {
        entry.quickHash = par2::md5Of("", 0);
        entry.fullHash = entry.quickHash;
    } else {
        // Its last slice is still in the batch being filled: the batch goes
        // to the workers only as the next slice starts.
        notes_.back().lastOfFile = true;
        // A file with a read-back path has its whole MD5 taken from disk by a reader.
        if (!readBack_[file_].empty())
            readBack(file_);
    }
    ++file_;
    at_ = 0;
}

namespace {

// `count` items in as few groups of at most `most` as can be, of sizes
// as even as they can be: the group of item i.
std::vector<std::size_t> evenGroups(std::size_t count, std::size_t most)
{
    // Returns the group boundaries: group g covers items [first[g], first[g + 1]). For 10 items at
    // most 8, there are 2 groups with boundaries {0, 5, 10}. For 0 items the result is {0},
    // meaning no groups.
    const std::size_t groups = (count + most - 1) / most;
    std::vector<std::size_t> first;
    for (std::size_t g = 0; g < groups; ++g)
        first.push_back(g * count / groups);
    first.push_back(count);
    return first;
}

} // namespace

// Takes this batch's slot notes, and notes_ starts collecting the next batch. Tasks are numbered
// as follows: run groups first, then slice-MD5 groups, then one CRC32 per slot. For example, 20
// slots in 3 runs, 18 of which need their own MD5, give 1 run group, 3 MD5 groups and 1 + 3 + 20 =
// 24 tasks.
RecoveryEncoder::SideTasks Par2Stream::sideTasks(const std::uint8_t* data, std::size_t slots)
{
    working_ = std::move(notes_);
    notes_.clear();
    working_.resize(std::min(working_.size(), slots));
    // Each file's run of slots in the batch goes through its MD5 chain in
    // order (the batch before has been done); the runs of several files,
    // and the slices that need an MD5 of their own, go side by side in
    // groups of as many as the lanes hold. Each slot's CRC32 is a task of
    // its own.
    struct Run {
        std::size_t from, to;
    };
    std::vector<Run> runs;
    std::vector<std::size_t> sliceMd5s;
    for (std::size_t i = 0; i < working_.size(); ++i) {
        const SlotNote& note = working_[i];
        // Slice 0 starts a file's chains. A file with a read-back path gets no whole-file chain
        // here, because its reader takes that MD5.
        if (note.slice == 0) {
            if (readBack_[note.file].empty())
                whole_[note.file] = std::make_unique<Md5Chain>();
            quick_[note.file] = std::make_unique<par2::Md5Stream>();
        }
        if (runs.empty() || working_[runs.back().from].file != note.file)
            runs.push_back(Run{i, i + 1});
        else
            runs.back().to = i + 1;
        // A file exactly one slice long skips its slice MD5, which equals the whole-file MD5 set
        // when it ends.
        if (entries_[note.file].length != sliceSize_)
            sliceMd5s.push_back(i);
    }
    constexpr std::size_t kLanes = 8;
    std::vector<std::size_t> runGroups = evenGroups(runs.size(), kLanes);
    std::vector<std::size_t> md5Groups = evenGroups(sliceMd5s.size(), kLanes);
    const std::size_t runTasks = runGroups.size() - 1;
    const std::size_t md5Tasks = md5Groups.size() - 1;
    const std::size_t tasks = runTasks + md5Tasks + working_.size();
    auto task = [this, data, runTasks, md5Tasks, runs = std::move(runs), sliceMd5s = std::move(sliceMd5s),
                 runGroups = std::move(runGroups), md5Groups = std::move(md5Groups)](std::size_t t) {
        const std::size_t size = std::size_t(sliceSize_);
        if (t >= runTasks + md5Tasks) {
            const std::size_t i = t - runTasks - md5Tasks;
            const SlotNote& note = working_[i];
            // The CRC32 covers the whole slot, zero padding included.
            entries_[note.file].sliceCrcs[note.slice] = crc32Update(0, data + i * size, size);
            return;
        }
        if (t >= runTasks) {
            const std::size_t g = t - runTasks;
            std::vector<std::span<const std::uint8_t>> messages;
            for (std::size_t m = md5Groups[g]; m < md5Groups[g + 1]; ++m)
                messages.emplace_back(data + sliceMd5s[m] * size, size);
            std::vector<Md5Digest> digests(messages.size());
            md5SideBySide(messages, digests.data());
            for (std::size_t m = md5Groups[g]; m < md5Groups[g + 1]; ++m) {
                const SlotNote& note = working_[sliceMd5s[m]];
                entries_[note.file].sliceHashes[note.slice] = digests[m - md5Groups[g]];
            }
            return;
        }
        std::vector<Md5Part> parts;
        for (std::size_t r = runGroups[t]; r < runGroups[t + 1]; ++r) {
            const SlotNote& first = working_[runs[r].from];
            // Files whose whole MD5 comes from a reader are left out of the chain update.
            if (!whole_[first.file])
                continue;
            std::size_t bytes = 0;
            for (std::size_t i = runs[r].from; i < runs[r].to; ++i)
                bytes += working_[i].bytes;
            // A file's slots are full but for its last, so its bytes in
            // the batch are one stretch.
            parts.push_back(Md5Part{whole_[first.file].get(), data + runs[r].from * size, bytes});
        }
        md5UpdateSideBySide(parts);
        for (std::size_t r = runGroups[t]; r < runGroups[t + 1]; ++r) {
            for (std::size_t i = runs[r].from; i < runs[r].to; ++i) {
                const SlotNote& note = working_[i];
                par2::FileEntry& entry = entries_[note.file];
                const std::uint8_t* bytes = data + i * size;
                const std::uint64_t offset = std::uint64_t(note.slice) * sliceSize_;
                // The quick hash covers a file's first kQuickHashBytes bytes, or all of a shorter
                // file. It is fed slot by slot in order and finished by the slot that reaches that
                // end, for read-back files too.
                const std::uint64_t quickEnd = std::min<std::uint64_t>(par2::kQuickHashBytes, entry.length);
                if (quick_[note.file] && offset < quickEnd) {
                    quick_[note.file]->update(bytes,
                                              std::size_t(std::min<std::uint64_t>(note.bytes, quickEnd - offset)));
                    if (offset + note.bytes >= quickEnd) {
                        entry.quickHash = quick_[note.file]->final();
                        quick_[note.file].reset();
                    }
                }
                if (note.lastOfFile && whole_[note.file]) {
                    entry.fullHash = whole_[note.file]->final();
                    whole_[note.file].reset();
                    // A file of exactly one slice: its slice's MD5 is the file's.
                    if (entry.length == sliceSize_)
                        entry.sliceHashes[0] = entry.fullHash;
                }
            }
        }
    };
    return {tasks, std::move(task)};
}

bool Par2Stream::finish()
{
    // The input ended early or went astray, so the encoder's work is dropped and the readers are
    // stopped.
    if (astray_ || file_ != entries_.size()) {
        encoder_->abandon();
        stopReaders();
        return false;
    }
    // The encoder finishes its last batch, side tasks included, before the waiting group starts.
    // Every reader is then waited for, and a reader's failure is rethrown here.
    encoder_->finish();
    startReader();
    for (; !readers_.empty(); readers_.pop_front())
        readers_.front().get();
    // Each quick hash taken from the streamed bytes must equal the one given for that file. A
    // mismatch means the data was not what the set described.
    for (std::size_t f = 0; f < entries_.size(); ++f)
        if (entries_[f].quickHash != expectedQuick_[f])
            return false;
    return true;
}

std::int64_t Par2Stream::writingWork() const
{
    return par2WritingWork(totalBytes_, sliceSize_, recoverySlices_, passes_.passes - 1);
}

Par2Created Par2Stream::write(const Par2Job& job, OperationObserver* observer, std::int64_t workDone)
{
    // The copy uses the slice size, recovery slice count and memory cap the stream encoded with,
    // whatever the job held. Progress runs from workDone over writingWork() more units.
    Par2Job same = job;
    same.sliceSize = sliceSize_;
    same.recoverySlices = recoverySlices_;
    same.memoryCap = memoryCap_;
    return writePar2Set(same, entries_, pool_, &*encoder_, observer, workDone, workDone + writingWork());
}

} // namespace kestrix
