// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecoveryCheck.h"

#include "Errors.h"
#include "Gf16.h"
#include "MessageText.h"
#include "NumberText.h"
#include "ParallelWork.h"
#include "RecoveryFailure.h"
#include "Par2Creator.h"
#include "PathParts.h"
#include "PlainFile.h"
#include "RecoveryCheckScan.h"
#include "RegionKernel.h"
#include "RunLock.h"
#include "Staging.h"
#include "SliceDigest.h"
#include "SliceScan.h"
#include "SliceSolver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrix {

namespace {

// Input slices read together before their products are taken.
constexpr std::size_t kBatch = 16;
// A window is at least this wide, so each kernel call has work enough.
constexpr std::int64_t kNarrowestWindow = 4 << 10;
constexpr std::size_t kCopySize = 1 << 20;

// The windows' buffers for `m` missing slices, in bytes per byte of a
// window: each worker's syndromes and batch, the sums, and each thread's
// solved slice.
std::int64_t windowBytesPer(std::size_t workers, std::size_t m)
{
    return std::int64_t((workers + 1) * m + workers * kBatch + workerCount());
}

// A window is no wider than a slice.
std::int64_t narrowestWindow(std::int64_t sliceSize)
{
    return std::min(kNarrowestWindow, sliceSize);
}

// What a rebuild of `m` missing slices takes at the least: the solved
// matrix, which stays for the windows, and the narrowest windows of one
// worker.
std::uint64_t leastRebuildBytes(std::size_t m, std::int64_t sliceSize)
{
    return solverBytes(m) + std::uint64_t(windowBytesPer(1, m) * narrowestWindow(sliceSize));
}

// dst ^= src, eight bytes at a time: byte by byte, the workers' syndromes
// took a tenth of a repair's time (a loop that needs an overlap check is
// not vectorised at -O2).
void xorInto(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes)
{
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, dst + i, 8);
        std::memcpy(&b, src + i, 8);
        a ^= b;
        std::memcpy(dst + i, &a, 8);
    }
    for (; i < bytes; ++i)
        dst[i] ^= src[i];
}

std::string mebibytesText(std::uint64_t bytes)
{
    return AddCommas(std::int64_t((bytes + (1 << 20) - 1) >> 20)) + " MiB";
}

// Refused before anything is written: the elimination's matrix grows as
// the square of the lost slices, and with the windows it must fit the cap.
[[noreturn]] void refuseForMemory(std::size_t m, std::uint64_t needed, std::uint64_t cap)
{
    throw Refusal("The recovery data can rebuild the set, but solving for its " + AddCommas(std::int64_t(m)) +
                  " lost slices takes " + mebibytesText(needed) + " of memory, more than a repair may use here (" +
                  mebibytesText(cap) +
                  ").\r\rNothing was changed. Bring back some of the missing or damaged pieces "
                  "(copy or download them again), so that fewer slices are lost, and retry.");
}

[[noreturn]] void refuseBeyondRepair(const RecoveryCheck& check)
{
    std::string text = "The recovery data cannot rebuild the set:";
    if (!check.missing.empty())
        text += " " + AddCommas(std::int64_t(check.missing.size())) +
                (check.missing.size() == 1 ? " piece is missing" : " pieces are missing");
    if (!check.damaged.empty())
        text += std::string(check.missing.empty() ? " " : " and ") + AddCommas(std::int64_t(check.damaged.size())) +
                (check.damaged.size() == 1 ? " piece is damaged" : " pieces are damaged");
    if (check.blocksShort > 0)
        text += ", and it holds " + AddCommas(check.recoveryBlocks) +
                (check.recoveryBlocks == 1 ? " usable recovery block, " : " usable recovery blocks, ") +
                AddCommas(check.blocksShort) + " too few";
    text += ".";
    std::vector<std::string> broken = check.missing;
    broken.insert(broken.end(), check.damaged.begin(), check.damaged.end());
    text += namesOnLines(broken);
    text += "\r\rNothing was changed.";
    throw Refusal(text);
}

[[noreturn]] void failRebuild(const std::string& why)
{
    throw RecoveryFailure("Rebuilding the pieces failed, and nothing was changed: " + why);
}

// A rebuilt piece under its staging name: a Staging of its own, which
// keeps it open while every part of the repair writes into it at its
// offsets (so several pieces are open at once), and a second descriptor to
// read it back, checked to be the very file Staging created.
class StagedFile {
public:
    StagedFile(const std::string& folder, const std::string& realName, Flush flush) :
        staging_(folder, flush), out_(staging_.open(realName)), realName_(realName)
    {
        const std::string path = staging_.stagedPath(0);
        readFd_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (readFd_ < 0)
            throwFileError(errno, path);
        struct stat st {};
        if (::fstat(readFd_, &st) != 0)
            throwFileError(errno, path);
        if (FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)} != out_.identity())
            throwFileError(EEXIST, path);
    }
    ~StagedFile()
    {
        if (readFd_ >= 0)
            ::close(readFd_);
    }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    void writeAt(const void* data, std::size_t count, std::int64_t offset) const
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t done = 0; done < count;) {
            const ssize_t put = ::pwrite(out_.fd(), bytes + done, count - done, offset + std::int64_t(done));
            if (put < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                throwFileError(errno, out_.path());
            }
            done += std::size_t(put);
        }
    }
    std::size_t readAt(void* data, std::size_t count, std::int64_t offset) const
    {
        return readFullyAt(readFd_, data, count, offset, out_.path());
    }
    void resize(std::int64_t size) const
    {
        if (::ftruncate(out_.fd(), size) != 0)
            throwFileError(errno, out_.path());
    }
    // The old piece's permission bits, read from the entry itself (a link
    // is not followed: its target's bits are no piece's), without setuid,
    // setgid or sticky; a link, or nothing there, leaves the umask's mode
    // the file was created with.
    void takeModeOf(const std::string& oldPath) const
    {
        struct stat st {};
        if (::lstat(oldPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(out_.fd(), st.st_mode & 0777) != 0)
            throwFileError(errno, out_.path());
    }
    // On the disk (with Flush::ToDisk) and closed: what Staging checks at
    // publish is what was written.
    void close() { staging_.close(); }
    // A damaged piece (or what stood at its name) is replaced; a name that
    // was free must still be.
    void publish(bool replace)
    {
        Publication how;
        if (replace)
            how.mayReplace.push_back(realName_);
        staging_.publish(how);
    }
    void discard(Cancelled& cancelled) { staging_.discard(cancelled); }

private:
    Staging staging_;
    OutputFile& out_;
    std::string realName_;
    int readFd_ = -1;
};

bool md5OfFileMatches(const StagedFile& file, std::int64_t size, const std::array<unsigned char, 16>& expected,
                      std::vector<unsigned char>& buffer)
{
    par2::Md5Stream md5;
    for (std::int64_t at = 0; at < size;) {
        const std::size_t got = file.readAt(buffer.data(), buffer.size(), at);
        if (got == 0)
            return false;
        md5.update(buffer.data(), got);
        at += std::int64_t(got);
    }
    return md5.final() == expected;
}

// Where a slice of the set lies: its target and its place in it.
struct SlicePlace {
    std::size_t target = 0;
    std::int64_t local = 0;
};

class Rebuild {
public:
    Rebuild(const RecoverySet& set, const SetScan& scan, OperationObserver* observer, Flush flush,
            std::size_t memoryCap) :
        set_(set), scan_(scan), d_(scan.description), observer_(observer), flush_(flush), memoryCap_(memoryCap)
    {
    }

    RepairResult run();

private:
    bool namesPiece(std::size_t t) const;
    void planSlices();
    void openSources();
    void stage();
    void copySoundSlices();
    void solveWindows(const SliceSolution& solution, const std::vector<std::uint32_t>& exponents);
    void checkRebuilt();
    void publish();
    void progressPhase(ParallelWork& work, std::int64_t units);
    std::optional<SliceSolution> solve(const std::vector<std::uint32_t>& exponents);

    const RecoverySet& set_;
    const SetScan& scan_;
    const Par2Description& d_;
    OperationObserver* observer_;
    Flush flush_;
    std::size_t memoryCap_;

    std::vector<std::size_t> rebuilt_; // targets, in the description's order
    std::vector<std::int64_t> missing_; // slice numbers to solve for
    std::vector<std::int64_t> present_; // slice numbers read as they are
    std::vector<std::optional<PlainFile>> targetFiles_;
    std::vector<std::unique_ptr<InputFile>> recoveryFiles_;
    std::vector<std::unique_ptr<StagedFile>> staged_; // by target; empty for intact ones
    std::vector<std::unique_ptr<SliceDigest>> digests_; // by missing slice
    std::int64_t unitsDone_ = 0;
    std::int64_t unitsTotal_ = 0;
};

SlicePlace placeOf(const Par2Description& d, std::int64_t slice)
{
    // Targets are in slice order: the last whose first slice is not past it.
    const auto after = std::upper_bound(d.targets.begin(), d.targets.end(), slice,
                                        [](std::int64_t s, const Par2Target& t) { return s < t.firstSlice; });
    const std::size_t target = std::size_t(after - d.targets.begin()) - 1;
    return SlicePlace{target, slice - d.targets[target].firstSlice};
}

void Rebuild::planSlices()
{
    for (std::size_t t = 0; t < d_.targets.size(); ++t) {
        const ScannedTarget& scanned = scan_.targets[t];
        if (scanned.status != TargetStatus::Intact)
            rebuilt_.push_back(t);
        for (std::size_t k = 0; k < scanned.soundSlices.size(); ++k)
            (scanned.status == TargetStatus::Intact || scanned.soundSlices[k] ? present_ : missing_)
                .push_back(d_.targets[t].firstSlice + std::int64_t(k));
    }
}

void Rebuild::openSources()
{
    // The files the scan read, opened again and taken only if they are
    // still the same files.
    for (std::size_t t = 0; t < d_.targets.size(); ++t) {
        targetFiles_.push_back(scan_.targets[t].identity ? PlainFile::open(joinPath(set_.folder, d_.targets[t].name))
                                                         : std::nullopt);
        if (scan_.targets[t].identity &&
            (!targetFiles_.back() || targetFiles_.back()->identity() != *scan_.targets[t].identity))
            failRebuild(quotedName(d_.targets[t].name) + " changed while it was checked");
    }
    recoveryFiles_.resize(d_.files.size());
    for (const std::size_t index : scan_.usableRecovery) {
        const std::size_t file = d_.recoverySlices[index].file;
        if (!recoveryFiles_[file])
            recoveryFiles_[file] = std::make_unique<InputFile>(d_.files[file]);
    }
}

void Rebuild::stage()
{
    staged_.resize(d_.targets.size());
    for (const std::size_t t : rebuilt_) {
        const Par2Target& target = d_.targets[t];
        staged_[t] = std::make_unique<StagedFile>(set_.folder, target.name, flush_);
        staged_[t]->takeModeOf(joinPath(set_.folder, target.name));
        staged_[t]->resize(target.size);
    }
}

void Rebuild::progressPhase(ParallelWork& work, std::int64_t units)
{
    work.totalUnits = units;
    work.unitsBefore = unitsDone_;
    work.unitsOverall = unitsTotal_;
    runParallel(work, observer_);
    unitsDone_ += units;
}

void Rebuild::copySoundSlices()
{
    struct Copy {
        std::size_t target;
        std::int64_t slice;
    };
    std::vector<Copy> copies;
    std::int64_t bytes = 0;
    for (const std::size_t t : rebuilt_)
        if (targetFiles_[t])
            for (std::size_t k = 0; k < scan_.targets[t].soundSlices.size(); ++k)
                if (scan_.targets[t].soundSlices[k]) {
                    copies.push_back(Copy{t, std::int64_t(k)});
                    bytes += d_.blockSize;
                }
    ParallelWork work;
    work.items = copies.size();
    work.current = copies.empty() ? std::string() : d_.targets[copies.front().target].name;
    work.work = [&](std::size_t index, std::atomic<std::int64_t>& done, const std::atomic<bool>& stop) {
        thread_local std::vector<unsigned char> buffer;
        buffer.resize(kCopySize);
        const Copy& copy = copies[index];
        const Par2Target& target = d_.targets[copy.target];
        const std::int64_t begin = copy.slice * d_.blockSize;
        const std::int64_t end = std::min(begin + d_.blockSize, target.size);
        for (std::int64_t at = begin; at < end && !stop;) {
            const std::size_t want = std::size_t(std::min<std::int64_t>(end - at, std::int64_t(kCopySize)));
            if (targetFiles_[copy.target]->readAt(buffer.data(), want, at) != want)
                failRebuild(quotedName(target.name) + " changed while it was rebuilt");
            staged_[copy.target]->writeAt(buffer.data(), want, at);
            at += std::int64_t(want);
        }
        done += d_.blockSize;
    };
    progressPhase(work, bytes);
}

void Rebuild::solveWindows(const SliceSolution& solution, const std::vector<std::uint32_t>& exponents)
{
    const std::size_t m = missing_.size();
    const std::int64_t sliceSize = d_.blockSize;
    // Each worker takes its share of the present slices, a batch at a time,
    // into syndromes of its own, which are summed once the window is done:
    // three hand-overs to the workers a window, however many slices there
    // are (a barrier costs most on a busy machine, where each waits for a
    // turn on a core). The workers' syndromes, the sums and each worker's
    // batch fit the repair's memory cap beside the solved matrix (run()
    // made sure the narrowest window of one worker does); a window is a
    // multiple of 64 bytes and no wider than a slice. A set whose lost
    // slices need more is rebuilt in several passes over the pieces, a
    // window of slice bytes at a time.
    const std::int64_t budget = std::int64_t(memoryCap_ - solverBytes(m));
    const std::int64_t narrowest = narrowestWindow(sliceSize);
    const std::size_t most = std::min<std::size_t>(workerCount(), std::max<std::size_t>(1, present_.size()));
    std::size_t workers = 1;
    while (workers < most && windowBytesPer(workers + 1, m) * narrowest <= budget)
        ++workers;
    std::int64_t window = budget / windowBytesPer(workers, m);
    window = std::clamp(window - window % 64, narrowest, sliceSize);
    const std::size_t stride = std::size_t(window);
    // Left unwritten here: every byte is written before it is read, and
    // each worker's pages are first touched, so taken from the system, on
    // the worker, side by side (zeroing them here took the repair of 200
    // lost slices of 52 KB a quarter of its time, on one core).
    const auto bytes = [](std::size_t count) { return std::make_unique_for_overwrite<std::uint8_t[]>(count); };
    const std::unique_ptr<std::uint8_t[]> sums = bytes(m * stride);
    std::vector<std::unique_ptr<std::uint8_t[]>> partial(workers);
    std::vector<std::unique_ptr<std::uint8_t[]>> batches(workers);
    for (std::size_t w = 0; w < workers; ++w) {
        partial[w] = bytes(m * stride);
        batches[w] = bytes(kBatch * stride);
    }
    std::vector<std::uint32_t> rowExponents(m);
    std::vector<const Par2RecoverySlice*> rowSlices(m);
    for (std::size_t k = 0; k < m; ++k) {
        rowExponents[k] = exponents[solution.rows[k]];
        rowSlices[k] = &d_.recoverySlices[scan_.usableRecovery[solution.rows[k]]];
    }
    const std::string shown = d_.targets[placeOf(d_, missing_.front()).target].name;

    for (std::int64_t from = 0; from < sliceSize; from += window) {
        const std::size_t width = std::size_t(std::min(window, sliceSize - from));
        const auto sum = [&](std::size_t k) { return sums.get() + k * stride; };

        // Every present slice's share, each worker over its own run of them.
        ParallelWork take;
        take.items = workers;
        take.current = shown;
        take.work = [&](std::size_t w, std::atomic<std::int64_t>& done, const std::atomic<bool>& stop) {
            std::uint8_t* own = partial[w].get();
            std::uint8_t* batch = batches[w].get();
            std::memset(own, 0, m * stride);
            const std::size_t begin = present_.size() * w / workers;
            const std::size_t end = present_.size() * (w + 1) / workers;
            for (std::size_t first = begin; first < end && !stop; first += kBatch) {
                const std::size_t count = std::min(kBatch, end - first);
                for (std::size_t b = 0; b < count; ++b) {
                    const SlicePlace place = placeOf(d_, present_[first + b]);
                    const Par2Target& target = d_.targets[place.target];
                    std::uint8_t* into = batch + b * stride;
                    const std::int64_t at = place.local * sliceSize + from;
                    // Past the target's end a slice is zeros.
                    const std::int64_t real = std::clamp<std::int64_t>(target.size - at, 0, std::int64_t(width));
                    const std::size_t got =
                        real > 0 ? targetFiles_[place.target]->readAt(into, std::size_t(real), at) : 0;
                    if (std::int64_t(got) != real)
                        failRebuild(quotedName(target.name) + " changed while it was read");
                    std::memset(into + got, 0, width - got);
                }
                // Each syndrome stays in the cache while the batch goes into it.
                for (std::size_t k = 0; k < m; ++k)
                    for (std::size_t b = 0; b < count; ++b)
                        multiplyAccumulate(own + k * stride, batch + b * stride, width,
                                           sliceFactor(present_[first + b], rowExponents[k]));
                done += std::int64_t(count * width);
            }
        };
        progressPhase(take, std::int64_t(present_.size() * width));

        // Each syndrome: its recovery slice's bytes and every worker's share.
        ParallelWork gather;
        gather.items = m;
        gather.current = shown;
        gather.work = [&](std::size_t k, std::atomic<std::int64_t>& done, const std::atomic<bool>&) {
            const Par2RecoverySlice& slice = *rowSlices[k];
            if (recoveryFiles_[slice.file]->readAt(sum(k), width, slice.offset + from) != width)
                failRebuild("a recovery file changed while it was read");
            for (std::size_t w = 0; w < workers; ++w) {
                const std::uint8_t* own = partial[w].get() + k * stride;
                xorInto(sum(k), own, width);
            }
            done += std::int64_t(width);
        };
        progressPhase(gather, std::int64_t(m * width));

        // The missing slices from the syndromes, written to their pieces.
        ParallelWork solve;
        solve.items = m;
        solve.current = shown;
        solve.work = [&](std::size_t j, std::atomic<std::int64_t>& done, const std::atomic<bool>& stop) {
            thread_local std::vector<std::uint8_t> out;
            out.assign(width, 0);
            for (std::size_t k = 0; k < m && !stop; ++k)
                if (const std::uint16_t factor = solution.inverse[j * m + k])
                    multiplyAccumulate(out.data(), sum(k), width, factor);
            digests_[j]->update(out.data(), width);
            const SlicePlace place = placeOf(d_, missing_[j]);
            const std::int64_t at = place.local * sliceSize + from;
            const std::int64_t real =
                std::clamp<std::int64_t>(d_.targets[place.target].size - at, 0, std::int64_t(width));
            if (real > 0)
                staged_[place.target]->writeAt(out.data(), std::size_t(real), at);
            done += std::int64_t(width);
        };
        progressPhase(solve, std::int64_t(m * width));
    }
}

void Rebuild::checkRebuilt()
{
    // Every rebuilt slice against its checksums, then every rebuilt piece
    // read back whole against its MD5: nothing is published that cannot be
    // shown to be what the recovery data describes.
    for (std::size_t j = 0; j < missing_.size(); ++j) {
        const SlicePlace place = placeOf(d_, missing_[j]);
        const Par2Target& target = d_.targets[place.target];
        if (!target.slices.empty() && !digests_[j]->matches(target.slices[std::size_t(place.local)]))
            failRebuild("the rebuilt bytes of " + quotedName(target.name) +
                        " do not match the recovery data's checksums");
    }
    // The pieces side by side: each MD5 is a chain through its piece.
    std::vector<char> sound(rebuilt_.size(), 0);
    ParallelWork check;
    check.items = rebuilt_.size();
    check.current = d_.targets[rebuilt_.front()].name;
    check.work = [&](std::size_t i, std::atomic<std::int64_t>&, const std::atomic<bool>&) {
        thread_local std::vector<unsigned char> buffer;
        buffer.resize(kCopySize);
        const std::size_t t = rebuilt_[i];
        sound[i] = md5OfFileMatches(*staged_[t], d_.targets[t].size, d_.targets[t].md5, buffer);
    };
    progressPhase(check, 0);
    for (std::size_t i = 0; i < rebuilt_.size(); ++i)
        if (!sound[i])
            failRebuild("the rebuilt " + quotedName(d_.targets[rebuilt_[i]].name) +
                        " does not match the recovery data's MD5");
}

void Rebuild::publish()
{
    for (const std::size_t t : rebuilt_) {
        staged_[t]->close();
    }
    // What the check read must still be there: a piece changed or swapped
    // meanwhile is not replaced unseen.
    for (const std::size_t t : rebuilt_) {
        const std::string path = joinPath(set_.folder, d_.targets[t].name);
        struct stat st {};
        const bool there = ::lstat(path.c_str(), &st) == 0;
        const std::optional<FileIdentity>& read = scan_.targets[t].identity;
        const bool same = read ? there && FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)} == *read
                               : there == scan_.targets[t].somethingThere;
        if (!same)
            failRebuild(quotedName(d_.targets[t].name) + " changed while it was rebuilt");
    }
    // The missing ones first, never over a file that appeared meanwhile.
    for (const bool replacing : {false, true})
        for (const std::size_t t : rebuilt_)
            if (scan_.targets[t].somethingThere == replacing && namesPiece(t))
                staged_[t]->publish(replacing);
}

// Whether the rebuilt target may take its name: a name the data covers
// that is no piece of the set (a README, a hidden file, a case twin) is
// rebuilt only as far as the pieces' slices need, never written.
bool Rebuild::namesPiece(std::size_t t) const
{
    const std::vector<std::string>& others = set_.noPieces;
    return std::find(others.begin(), others.end(), d_.targets[t].name) == others.end();
}

// The elimination, a row step at a time: each step counts as much as a
// window's reading of 2m bytes (its products over the row of m words, for
// each of m rows, against m products a byte of a window), and polls for a
// cancel, which stops it with nothing written yet.
std::optional<SliceSolution> Rebuild::solve(const std::vector<std::uint32_t>& exponents)
{
    const std::int64_t m = std::int64_t(missing_.size());
    std::int64_t steps = 0;
    const std::string& shown = d_.targets[rebuilt_.front()].name;
    const auto step = [&] {
        if (!observer_)
            return;
        steps = std::min(steps + 1, m);
        observer_->progress(unitsDone_ + steps * 2 * m, unitsTotal_, shown);
        if (observer_->cancelRequested())
            throw Cancelled();
    };
    std::optional<SliceSolution> solution = solveForSlices(missing_, exponents, step);
    unitsDone_ += m * 2 * m;
    return solution;
}

RepairResult Rebuild::run()
{
    planSlices();
    const std::size_t m = missing_.size();
    if (memoryCap_ == 0)
        memoryCap_ = recoveryMemoryCap();
    if (const std::uint64_t needed = leastRebuildBytes(m, d_.blockSize); needed > memoryCap_)
        refuseForMemory(m, needed, memoryCap_);
    std::vector<std::uint32_t> exponents;
    for (const std::size_t index : scan_.usableRecovery)
        exponents.push_back(d_.recoverySlices[index].exponent);
    // The elimination, then each window reads its width of every slice
    // involved: over all windows, one slice size of each.
    unitsTotal_ = std::int64_t(m) * 2 * std::int64_t(m);
    for (const std::size_t t : rebuilt_)
        for (bool sound : scan_.targets[t].soundSlices)
            unitsTotal_ += sound ? d_.blockSize : 0;
    unitsTotal_ += std::int64_t(m + present_.size() + m) * d_.blockSize;

    // The rebuild counts from nothing: its first report starts the phase,
    // the elimination its first part.
    if (observer_)
        observer_->progress(0, unitsTotal_, d_.targets[rebuilt_.front()].name);
    const std::optional<SliceSolution> solution = solve(exponents);
    if (!solution) {
        RecoveryCheck check = checkFromScan(set_, scan_);
        check.repairable = false;
        refuseBeyondRepair(check);
    }
    for (std::size_t j = 0; j < m; ++j)
        digests_.push_back(std::make_unique<SliceDigest>());
    openSources();
    try {
        stage();
        copySoundSlices();
        if (!missing_.empty())
            solveWindows(*solution, exponents);
        checkRebuilt();
    } catch (Cancelled& cancelled) {
        std::int64_t kept = 0;
        for (const std::size_t t : rebuilt_)
            if (staged_.size() > t && staged_[t]) {
                staged_[t]->discard(cancelled);
                kept += cancelled.keptEarlier;
            }
        cancelled.keptEarlier = kept;
        staged_.clear();
        throw;
    }
    publish();
    RepairResult result;
    for (const std::size_t t : rebuilt_)
        if (namesPiece(t))
            result.rebuilt.push_back(d_.targets[t].name);
    return result;
}

std::vector<std::string> inSetOrder(const RecoverySet& set, const std::vector<std::string>& names)
{
    std::vector<std::string> ordered;
    for (const Par2Target& target : set.targets)
        if (std::find(names.begin(), names.end(), target.name) != names.end())
            ordered.push_back(target.name);
    return ordered;
}

} // namespace

RepairResult repairPieces(const RecoverySet& set, OperationObserver* observer, Flush flush, std::size_t memoryCap)
{
    // One run on the set at a time (a chop of it takes the same lock), and
    // what a killed repair staged goes: nothing else would ever remove it.
    const RunLock lock(set.folder, set.base, "the pieces of " + quotedName(set.base), joinPath(set.folder, set.base));
    removeStaleStaging(set.folder, [&](const StagingEntry& entry) {
        return std::any_of(set.targets.begin(), set.targets.end(),
                           [&](const Par2Target& target) { return entry.standsFor(target.name); });
    });
    const SetScan scan = scanSet(set, observer);
    if (!scan.needsRepair())
        return RepairResult{};
    const RecoveryCheck check = checkFromScan(set, scan);
    // The names a repair would create: only a piece's, never a hidden
    // file, a staging name or a twin of another name there.
    std::vector<std::string> taken = folderEntryNames(set.folder);
    std::vector<std::string> pieces;
    for (const Par2Target& target : scan.description.targets)
        pieces.push_back(target.name);
    taken.insert(taken.end(), pieces.begin(), pieces.end());
    for (std::size_t t = 0; t < scan.targets.size(); ++t)
        if (scan.targets[t].status == TargetStatus::Missing &&
            !mayCreatePiece(scan.description.targets[t].name, pieces, taken))
            throw Refusal("The recovery data names " + quotedName(scan.description.targets[t].name) +
                          ", which is no piece of the set, so it is not used. Nothing was changed.");
    if (!check.repairable)
        refuseBeyondRepair(check);
    Rebuild rebuild(set, scan, observer, flush, memoryCap);
    RepairResult result = rebuild.run();
    result.rebuilt = inSetOrder(set, result.rebuilt);
    return result;
}

} // namespace kestrix
