// SPDX-License-Identifier: GPL-3.0-or-later
#include "Par2Creator.h"

#include "CompanionNames.h"
#include "Digest.h"
#include "Errors.h"
#include "Files.h"
#include "Gf16.h"
#include "Par2PacketWriter.h"
#include "PathParts.h"
#include "RecoveryEncoder.h"
#include "RegionKernel.h"
#include "WorkerPool.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

namespace kestrix {
namespace {

using namespace std::chrono_literals;
using par2::Md5;

// The chunk read at a time for whole-file hashing, and the largest part buffer used for slices.
constexpr std::size_t kReadBytes = 1 << 20;
// The input side of the encoder's memory: two batches of about this.
constexpr std::size_t kBatchBytes = 16 << 20;
// The fewest slices a batch gets in par2PassesFor.
constexpr std::size_t kMd5Lanes = 8;
constexpr const char* kCreator = "Kestrix";

// The count of decimal digits, for example 127 gives 3.
int widthOf(std::uint32_t value)
{
    return int(std::to_string(value).size());
}

// Reads `bytes` from `offset`, all of them: the files must not shrink
// while the set is made.
void readExactly(InputFile& file, std::uint8_t* into, std::size_t bytes, std::int64_t offset)
{
    // A short read means the file shrank after it was sized, so the set is abandoned.
    if (file.readAt(into, bytes, offset) != bytes)
        throw FileError("The file changed while its recovery data was written", 0, file.path());
}

// A file that is exactly one slice: its slice's MD5 is the file's, and
// need not be computed twice (a chop with one slice a piece).
bool oneWholeSlice(const par2::FileEntry& entry, std::uint64_t sliceSize)
{
    // Only an exact match counts. A shorter file is padded with zeros in its slice, so its slice
    // MD5 differs from the file's.
    return entry.length == sliceSize;
}

// Shared by all hashing tasks. Each task writes only its own file's whole-file fields or its own
// slice indices, and one-slice files get no slice task, so no two tasks write the same element.
// Each byte read credits half to `done`.
struct Hashing {
    const Par2Job& job;
    std::vector<par2::FileEntry>& entries;
    std::atomic<std::int64_t>& done;
    std::atomic<bool>& stopping;

    // Task: the whole file's MD5 and the first 16 KiB's.
    void whole(std::size_t f)
    {
        InputFile file(job.inputs[f].path, job.faults);
        par2::FileEntry& entry = entries[f];
        std::vector<std::uint8_t> buffer(kReadBytes);
        const bool oneSlice = oneWholeSlice(entry, job.sliceSize);
        std::uint32_t crc = 0;
        par2::Md5Stream md5;
        for (std::uint64_t at = 0; at < entry.length && !stopping;) {
            const std::size_t now = std::size_t(std::min<std::uint64_t>(kReadBytes, entry.length - at));
            readExactly(file, buffer.data(), now, std::int64_t(at));
            // The first chunk is kReadBytes long, which is enough for the quick hash whenever the
            // file is at least kQuickHashBytes long.
            if (at == 0)
                entry.quickHash = par2::md5Of(buffer.data(), std::min(now, par2::kQuickHashBytes));
            md5.update(buffer.data(), now);
            if (oneSlice)
                crc = crc32Update(crc, buffer.data(), now);
            at += now;
            done += std::int64_t(now) / 2;
        }
        // A zero-length file never enters the loop, so its quick hash is taken here from no bytes.
        if (entry.length == 0)
            entry.quickHash = par2::md5Of("", 0);
        entry.fullHash = md5.final();
        if (oneSlice) {
            entry.sliceHashes[0] = entry.fullHash;
            entry.sliceCrcs[0] = crc;
        }
    }

    // Task: MD5 and CRC32 of slices [from, to) of a file, zero-padded.
    void slices(std::size_t f, std::size_t from, std::size_t to)
    {
        InputFile file(job.inputs[f].path, job.faults);
        par2::FileEntry& entry = entries[f];
        // A slice goes through in parts of at most kReadBytes, so each
        // worker holds one such buffer however large the slices are.
        const std::size_t part = std::size_t(std::min<std::uint64_t>(job.sliceSize, kReadBytes));
        std::vector<std::uint8_t> buffer(part);
        for (std::size_t s = from; s < to && !stopping; ++s) {
            const std::uint64_t start = std::uint64_t(s) * job.sliceSize;
            const std::uint64_t end = std::min<std::uint64_t>(start + job.sliceSize, entry.length);
            par2::Md5Stream md5;
            std::uint32_t crc = 0;
            // The slice's bytes, then zeros up to the slice size.
            for (std::uint64_t at = start; at < start + job.sliceSize;) {
                const std::size_t now = std::size_t(std::min<std::uint64_t>(part, start + job.sliceSize - at));
                // `real` counts the file bytes in this part, and the rest is zero. For example, a
                // 100-byte file with 64-byte slices has a second slice of 36 real bytes and 28
                // zeros.
                const std::size_t real = at < end ? std::size_t(std::min<std::uint64_t>(now, end - at)) : 0;
                readExactly(file, buffer.data(), real, std::int64_t(at));
                std::memset(buffer.data() + real, 0, now - real);
                md5.update(buffer.data(), now);
                crc = crc32Update(crc, buffer.data(), now);
                at += now;
                // Only real bytes credit progress, so padding adds no work.
                done += std::int64_t(real) / 2;
            }
            entry.sliceHashes[s] = md5.final();
            entry.sliceCrcs[s] = crc;
        }
    }
};

// Waits for the pool, reporting progress and passing a cancel on.
void waitWatching(WorkerPool& pool, OperationObserver* observer, std::atomic<bool>& stopping,
                  const std::function<void()>& report)
{
    // Polls every 50 ms. A task's exception sets stopping and is rethrown. A cancel sets stopping
    // and stops the pool only once. After the pool ends, a set stopping flag becomes Cancelled.
    for (;;) {
        bool finished = false;
        try {
            finished = pool.waitFor(50ms);
        } catch (...) {
            stopping = true;
            throw;
        }
        if (finished)
            break;
        report();
        if (observer && observer->cancelRequested() && !stopping) {
            stopping = true;
            pool.stop();
        }
    }
    if (stopping)
        throw Cancelled();
}

// The set's files, one at a time: in the job's folder, or staged.
class VolumeFiles {
public:
    // Expects write calls in increasing exponent order: current_ only moves forward. Each volume
    // is opened at its first slice and closed after its last.
    VolumeFiles(const Par2Job& job, const std::vector<Par2Volume>& volumes, const par2::Bytes& critical) :
        job_(job), volumes_(volumes), critical_(critical)
    {
    }

    void write(std::uint32_t exponent, const par2::Bytes& head, const std::uint8_t* data)
    {
        // Moves to the volume whose range holds this exponent.
        while (current_ < volumes_.size() && exponent >= volumes_[current_].first + volumes_[current_].count)
            ++current_;
        const Par2Volume& volume = volumes_[current_];
        if (!file_)
            open(volume.name);
        file_->write(head.data(), head.size());
        file_->write(data, std::size_t(job_.sliceSize));
        // Reached only at a volume's last exponent. The critical packets follow the slices, and
        // the volume is closed.
        if (exponent + 1 == volume.first + volume.count) {
            // The description after the slices, as other tools place it.
            file_->write(critical_.data(), critical_.size());
            close();
        }
    }

    // With staging, the staging owns the file. Otherwise own_ holds a file created new in the
    // job's folder. Both paths also serve the index file.
    OutputFile& open(const std::string& name)
    {
        if (job_.staging)
            return *(file_ = &job_.staging->open(name));
        own_.emplace(joinPath(job_.folder, name), Creation::New, joinPath(job_.shownFolder, name));
        return *(file_ = &*own_);
    }

    void close()
    {
        if (job_.staging) {
            job_.staging->close();
        } else {
            // The data is flushed to disk only when the job asks for it.
            if (job_.flush == Flush::ToDisk)
                own_->flush();
            own_->close();
            own_.reset();
        }
        file_ = nullptr;
    }

private:
    const Par2Job& job_;
    const std::vector<Par2Volume>& volumes_;
    const par2::Bytes& critical_;
    std::size_t current_ = 0;
    // Non-null only while a volume or the index is open.
    OutputFile* file_ = nullptr;
    std::optional<OutputFile> own_;
};

} // namespace

std::vector<Par2Volume> volumeLayout(const std::string& base, std::uint32_t recoverySlices)
{
    std::vector<Par2Volume> volumes;
    std::uint32_t first = 0;
    // Volume sizes double as 1, 2, 4 and so on, and the last one is cut. For 100 slices the firsts
    // are 0, 1, 3, 7, 15, 31, 63 with counts 1, 2, 4, 8, 16, 32, 37.
    for (std::uint32_t size = 1; first < recoverySlices; size *= 2) {
        const std::uint32_t count = std::min(size, recoverySlices - first);
        volumes.push_back(Par2Volume{std::string(), first, count});
        first += count;
    }
    // Numbers are padded to the widest first and count. In the example above both widths are 2.
    std::uint32_t widestFirst = 0;
    std::uint32_t widestCount = 0;
    for (const Par2Volume& v : volumes) {
        widestFirst = std::max(widestFirst, v.first);
        widestCount = std::max(widestCount, v.count);
    }
    // `base` is the set's key already: the name needs no extension of its own.
    for (Par2Volume& v : volumes)
        v.name = makeCompanionName({Companion::RecoveryVolume, base, std::string(), v.first, v.count,
                                    std::size_t(widthOf(widestFirst)), std::size_t(widthOf(widestCount))});
    return volumes;
}

std::size_t recoveryMemoryCap()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // When sysconf fails, 8 GiB is assumed, which gives the 1 GiB ceiling below.
    const std::uint64_t memory =
        pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : std::uint64_t(1) << 33;
    // An eighth of physical memory, at most 1 GiB.
    return std::size_t(std::min<std::uint64_t>(memory / 8, std::uint64_t(1) << 30));
}

Par2Passes par2PassesFor(std::uint64_t sliceSize, std::uint32_t recoverySlices, std::size_t memoryCap)
{
    Par2Passes passes;
    const std::size_t cap = memoryCap ? memoryCap : recoveryMemoryCap();
    // At least as many slices as MD5 lanes go side by side (Md5Lanes.h),
    // in a quarter of the cap at most: with fewer, a batch's slices are
    // hashed at one lane's speed.
    std::size_t slices = std::max<std::size_t>(kBatchBytes / sliceSize, kMd5Lanes);
    while (slices > 1 && 2 * slices * sliceSize > cap / 4)
        --slices;
    // Clamped to 1 ... 64.
    passes.batchSlices = std::max<std::size_t>(1, std::min<std::size_t>(64, slices));
    const std::size_t batchMemory = 2 * passes.batchSlices * std::size_t(sliceSize);
    // Memory left after the two batches holds the recovery slices. In the example, (1024 - 32) MiB
    // / 1 MiB gives 992 slices per pass, so 2000 recovery slices take 3 passes.
    passes.perPass = std::uint32_t(
        std::max<std::size_t>(1, std::min<std::size_t>(recoverySlices,
                                                       (cap > batchMemory ? cap - batchMemory : 0) / sliceSize)));
    passes.passes = int((recoverySlices + passes.perPass - 1) / passes.perPass);
    return passes;
}

// Each reading pass reads every input byte once, and then each recovery slice is written once.
std::int64_t par2WritingWork(std::int64_t totalBytes, std::uint64_t sliceSize, std::uint32_t recoverySlices,
                             int readingPasses)
{
    return totalBytes * readingPasses + std::int64_t(sliceSize) * recoverySlices;
}

std::vector<std::size_t> par2FileOrder(const std::vector<par2::FileEntry>& entries)
{
    std::vector<Md5> ids(entries.size());
    for (std::size_t f = 0; f < entries.size(); ++f)
        ids[f] = par2::fileIdOf(entries[f]);
    std::vector<std::size_t> order(entries.size());
    for (std::size_t f = 0; f < order.size(); ++f)
        order[f] = f;
    // Ids compared as 128-bit little-endian numbers.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // Comparing from the last byte compares the most significant bytes first. stable_sort
        // keeps equal ids in input order.
        return std::lexicographical_compare(ids[a].rbegin(), ids[a].rend(), ids[b].rbegin(), ids[b].rend());
    });
    return order;
}

namespace {

void checkJob(const Par2Job& job)
{
    // Up to 65535 recovery slices, one per exponent 0 ... 65534.
    if (job.inputs.empty() || job.sliceSize == 0 || job.sliceSize % 4 || job.recoverySlices == 0 ||
        job.recoverySlices > gf16::kOrder)
        throw std::invalid_argument(
            "createPar2: a set needs files, a slice size (a multiple of 4) and 1 ... 65535 "
            "recovery slices");
}

} // namespace

Par2Created createPar2(const Par2Job& job, OperationObserver* observer)
{
    checkJob(job);
    // Each file's entry, sized from the file as it is now.
    std::vector<par2::FileEntry> entries(job.inputs.size());
    std::int64_t totalBytes = 0;
    std::uint64_t inputSlices = 0;
    for (std::size_t f = 0; f < job.inputs.size(); ++f) {
        par2::FileEntry& entry = entries[f];
        entry.name = job.inputs[f].name;
        entry.length = std::uint64_t(fileSize(job.inputs[f].path));
        // Rounded up, so a zero-length file has no slices.
        const std::size_t slices = std::size_t((entry.length + job.sliceSize - 1) / job.sliceSize);
        entry.sliceHashes.resize(slices);
        entry.sliceCrcs.resize(slices);
        inputSlices += slices;
        totalBytes += std::int64_t(entry.length);
    }
    // The total is checked only after every file is counted.
    if (inputSlices > gf16::kMostInputSlices)
        throw std::invalid_argument("createPar2: more than 32768 input slices");

    WorkerPool pool(job.threads);
    // Used here only for the progress total. writePar2Set works out the same passes again.
    const Par2Passes passes = par2PassesFor(job.sliceSize, job.recoverySlices, job.memoryCap);
    const std::int64_t workTotal =
        totalBytes + par2WritingWork(totalBytes, job.sliceSize, job.recoverySlices, passes.passes);
    std::atomic<std::int64_t> done{0};
    std::atomic<bool> stopping{false};
    const std::string shownIndex = job.base + ".par2";
    // Clamps `done`, so progress never exceeds the total.
    auto report = [&] {
        if (observer)
            observer->progress(std::min(done.load(), workTotal), workTotal, shownIndex);
    };

    // The hashes: the whole files first (the longest tasks), then groups
    // of slices of a few MiB.
    {
        Hashing hashing{job, entries, done, stopping};
        struct Task {
            // A slice task always has to >= 1, so to == 0 can mark a whole-file task.
            std::size_t file, from, to; // to == 0: the whole file
        };
        std::vector<Task> tasks;
        for (std::size_t f = 0; f < entries.size(); ++f)
            tasks.push_back({f, 0, 0});
        // About 4 MiB of slices per task: 256 KiB slices give 16 per task, and slices over 4 MiB
        // give 1.
        const std::size_t group = std::max<std::size_t>(1, (4u << 20) / job.sliceSize);
        for (std::size_t f = 0; f < entries.size(); ++f)
            for (std::size_t s = 0; !oneWholeSlice(entries[f], job.sliceSize) && s < entries[f].sliceHashes.size();
                 s += group)
                tasks.push_back({f, s, std::min(entries[f].sliceHashes.size(), s + group)});
        pool.start(tasks.size(), [&](std::size_t t) {
            const Task& task = tasks[t];
            if (task.to == 0)
                hashing.whole(task.file);
            else
                hashing.slices(task.file, task.from, task.to);
        });
        // Throws Cancelled when a cancel came during hashing.
        waitWatching(pool, observer, stopping, report);
    }
    // The hashing's work counts as totalBytes done. With no encoder given, every pass reads the
    // files.
    return writePar2Set(job, entries, pool, nullptr, observer, totalBytes, workTotal);
}

// Builds the critical packets and computes the recovery slices pass by pass. It writes them into
// the volumes and writes the index last. A firstGroup encoder already fed with the input covers
// the first pass, and its count sets every pass's size.
Par2Created writePar2Set(const Par2Job& job, const std::vector<par2::FileEntry>& entries, WorkerPool& pool,
                         RecoveryEncoder* firstGroup, OperationObserver* observer, std::int64_t workDone,
                         std::int64_t workTotal)
{
    checkJob(job);
    Par2Created created;
    created.kernel = regionKernel().name;
    const std::string shownIndex = job.base + ".par2";
    for (const par2::FileEntry& entry : entries)
        created.inputSlices += entry.sliceHashes.size();
    const Par2Passes passes = par2PassesFor(job.sliceSize, job.recoverySlices, job.memoryCap);
    // A given encoder's count overrides the memory-based pass size.
    const std::uint32_t perPass = firstGroup ? firstGroup->count() : passes.perPass;
    created.passes = int((job.recoverySlices + perPass - 1) / perPass);

    std::atomic<std::int64_t> done{workDone};
    std::atomic<bool> stopping{false};
    auto report = [&] {
        if (observer)
            observer->progress(std::min(done.load(), workTotal), workTotal, shownIndex);
    };

    // The files in the order of their ids, as the main packet lists them;
    // their slices are numbered in that order.
    const std::vector<std::size_t> order = par2FileOrder(entries);
    std::vector<Md5> ids(entries.size());
    for (std::size_t f = 0; f < entries.size(); ++f)
        ids[f] = par2::fileIdOf(entries[f]);
    std::vector<Md5> sortedIds;
    for (std::size_t f : order)
        sortedIds.push_back(ids[f]);

    // The set id derives from the main body, and every packet carries it.
    const par2::Bytes main = par2::mainBody(job.sliceSize, sortedIds);
    const Md5 setId = par2::setIdOf(main);
    // The critical bytes are the main packet, each file's description and checksums in id order,
    // and the creator packet. They end each volume and make up the whole index.
    par2::Bytes critical = par2::packet(setId, par2::PacketType::Main, main);
    for (std::size_t f : order) {
        const par2::Bytes description =
            par2::packet(setId, par2::PacketType::FileDescription, par2::fileDescriptionBody(ids[f], entries[f]));
        const par2::Bytes checksums =
            par2::packet(setId, par2::PacketType::SliceChecksum, par2::sliceChecksumBody(ids[f], entries[f]));
        critical.insert(critical.end(), description.begin(), description.end());
        critical.insert(critical.end(), checksums.begin(), checksums.end());
    }
    const par2::Bytes creator = par2::packet(setId, par2::PacketType::Creator, par2::creatorBody(kCreator));
    critical.insert(critical.end(), creator.begin(), creator.end());

    const std::vector<Par2Volume> volumes = volumeLayout(job.base, job.recoverySlices);
    // The index name comes first, and the final open below relies on that.
    created.names.push_back(job.base + ".par2");
    for (const Par2Volume& v : volumes)
        created.names.push_back(v.name);

    // The recovery slices, a group of exponents for each pass; the first
    // group may have come with the files' one pass.
    VolumeFiles volumeFiles(job, volumes, critical);
    for (std::uint32_t first = 0; first < job.recoverySlices; first += perPass) {
        const std::uint32_t count = std::min<std::uint32_t>(perPass, job.recoverySlices - first);
        std::optional<RecoveryEncoder> read;
        // Only the first pass can use the caller's encoder. Other passes read the files again.
        RecoveryEncoder* encoder = first == 0 && firstGroup ? firstGroup : nullptr;
        if (!encoder) {
            encoder = &read.emplace(pool, std::size_t(job.sliceSize), first, count, passes.batchSlices);
            std::size_t sliceIndex = 0;
            for (std::size_t f : order) {
                InputFile file(job.inputs[f].path, job.faults);
                const std::uint64_t length = entries[f].length;
                // Slots are filled in id order, and the last slice of each file is padded with
                // zeros, so slot numbers match the slice numbering of the main packet.
                for (std::uint64_t at = 0; at < length; at += job.sliceSize) {
                    const std::size_t now = std::size_t(std::min<std::uint64_t>(job.sliceSize, length - at));
                    std::uint8_t* slot = encoder->slot(sliceIndex++);
                    readExactly(file, slot, now, std::int64_t(at));
                    std::memset(slot + now, 0, std::size_t(job.sliceSize) - now);
                    done += std::int64_t(now);
                    // Progress and cancel are checked after each slice. The encoder is abandoned
                    // before Cancelled leaves.
                    if (observer) {
                        report();
                        if (observer->cancelRequested()) {
                            encoder->abandon();
                            throw Cancelled();
                        }
                    }
                }
            }
        }
        // Called before any recoverySlice is read below.
        encoder->finish();

        // Each slice's packet header holds the MD5 of its data: eight at a
        // time side by side.
        std::vector<par2::Bytes> heads(count);
        constexpr std::uint32_t kTogether = 8;
        // Task g covers the indices 8g up to the smaller of 8g + 8 and count. For example, count
        // 20 gives three tasks, the last with 4 slices. Each task writes only its own entries of
        // heads.
        pool.start((count + kTogether - 1) / kTogether, [&](std::size_t g) {
            std::vector<std::uint32_t> exponents;
            std::vector<const std::uint8_t*> data;
            for (std::uint32_t k = std::uint32_t(g) * kTogether; k < std::min(count, std::uint32_t(g + 1) * kTogether);
                 ++k) {
                exponents.push_back(first + k);
                data.push_back(encoder->recoverySlice(k));
            }
            std::vector<par2::Bytes> made =
                par2::recoverySliceHeads(setId, exponents, data, std::size_t(job.sliceSize));
            for (std::size_t i = 0; i < made.size(); ++i)
                heads[g * kTogether + i] = std::move(made[i]);
        });
        waitWatching(pool, observer, stopping, report);
        // Written in increasing exponent order, as VolumeFiles requires, with one slice's worth of
        // progress each.
        for (std::uint32_t k = 0; k < count; ++k) {
            volumeFiles.write(first + k, heads[k], encoder->recoverySlice(k));
            done += std::int64_t(job.sliceSize);
            if (observer) {
                report();
                if (observer->cancelRequested())
                    throw Cancelled();
            }
        }
    }

    // The index last: with it, the set is whole.
    OutputFile& index = volumeFiles.open(created.names.front());
    index.write(critical.data(), critical.size());
    volumeFiles.close();
    report();
    return created;
}

} // namespace kestrix
