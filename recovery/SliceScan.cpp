// SPDX-License-Identifier: GPL-3.0-or-later
#include "SliceScan.h"

#include "Errors.h"
#include "MessageText.h"
#include "PathParts.h"
#include "PlainFile.h"
#include "RecoveryFailure.h"
#include "ParallelWork.h"
#include "SliceDigest.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace kestrix {

namespace {

// Each worker reads this much at a time; memory stays fixed, whatever the
// slice size.
constexpr std::size_t kReadSize = 1 << 20;
// A work item hashes about this much of one file: small enough to spread
// one large piece over every core, large enough to keep the reads long.
constexpr std::int64_t kItemBytes = 16 << 20;

// One slice of a file: its `length` bytes at `offset`, padded with zeros
// to the slice size, against its checksums.
bool sliceSound(const PlainFile& file, std::int64_t offset, std::int64_t length, std::int64_t sliceSize,
                const Par2SliceCheck& check, std::vector<unsigned char>& buffer, SliceDigest& digest,
                std::atomic<std::int64_t>& done)
{
    // The loop walks the full slice size in steps of at most kReadSize, so the buffer must hold
    // kReadSize bytes; file bytes stop at `length` and zeros fill the rest.
    for (std::int64_t at = 0; at < sliceSize;) {
        const std::size_t want = std::size_t(std::min<std::int64_t>(sliceSize - at, std::int64_t(kReadSize)));
        // Bytes to take from the file in this step: with a 3 MiB slice, length 2.5 MiB and at 2
        // MiB, want is 1 MiB and real 0.5 MiB; past `length` real clamps to 0 and the step is all
        // zeros.
        const std::int64_t real = std::clamp<std::int64_t>(length - at, 0, std::int64_t(want));
        const std::size_t got = real > 0 ? file.readAt(buffer.data(), std::size_t(real), offset + at) : 0;
        // A short read fails the slice.
        if (std::int64_t(got) < real)
            return false;
        // Progress counts only the bytes actually read, not the padding.
        done += std::int64_t(got);
        // The digest always sees `want` bytes, so a short last slice is hashed zero-padded to the
        // slice size, as PAR2 computes its checksums.
        std::memset(buffer.data() + got, 0, want - got);
        digest.update(buffer.data(), want);
        at += std::int64_t(want);
    }
    // The comparison also resets the digest's CRC for the next slice of the group.
    return digest.matches(check);
}

bool wholeFileSound(const PlainFile& file, const Par2Target& target, std::vector<unsigned char>& buffer,
                    std::atomic<std::int64_t>& done, const std::atomic<bool>& stop)
{
    par2::Md5Stream md5;
    // Reads up to the file's actual size, ending early on an empty read or a stop; a file of the
    // wrong size is caught by the size check below.
    for (std::int64_t at = 0; at < file.size() && !stop;) {
        const std::size_t got = file.readAt(buffer.data(), kReadSize, at);
        if (got == 0)
            break;
        md5.update(buffer.data(), got);
        at += std::int64_t(got);
        done += std::int64_t(got);
    }
    // A stopped scan reports unsound whatever was hashed; both the size and the MD5 must equal the
    // target's.
    return !stop && file.size() == target.size && md5.final() == target.md5;
}

// Reads are positional, so the workers share one descriptor a file.
bool recoveryPacketSound(InputFile& in, const Par2RecoverySlice& slice, std::vector<unsigned char>& buffer,
                         std::atomic<std::int64_t>& done, const std::atomic<bool>& stop)
{
    unsigned char expected[16];
    // A PAR2 packet holds its own MD5 at bytes 16 to 31, computed over everything from byte 32 to
    // the packet's end.
    if (in.readAt(expected, 16, slice.packetOffset + 16) != 16)
        return false;
    par2::Md5Stream md5;
    const std::int64_t end = slice.packetOffset + slice.packetLength;
    for (std::int64_t at = slice.packetOffset + 32; at < end && !stop;) {
        const std::size_t want = std::size_t(std::min<std::int64_t>(end - at, std::int64_t(kReadSize)));
        const std::size_t got = in.readAt(buffer.data(), want, at);
        // A short read means the packet runs past the end of its file, so it is unusable.
        if (got < want)
            return false;
        md5.update(buffer.data(), got);
        at += std::int64_t(got);
        done += std::int64_t(got);
    }
    return !stop && std::memcmp(md5.final().data(), expected, 16) == 0;
}

std::string indexPath(const RecoverySet& set)
{
    // The name used in messages and progress: the first recovery file, or the base name with .par2
    // when the set lists none.
    return set.files.empty() ? set.base + ".par2" : set.files.front();
}

} // namespace

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    // Only a positive b can overflow upward: a = INT64_MAX - 5 with b = 10 gives INT64_MAX.
    return b > 0 && a > INT64_MAX - b ? INT64_MAX : a + b;
}

bool SetScan::needsRepair() const
{
    return std::any_of(targets.begin(), targets.end(),
                       [](const ScannedTarget& target) { return target.status != TargetStatus::Intact; });
}

SetScan scanSet(const RecoverySet& set, OperationObserver* observer)
{
    // The lambda always throws, so the loops using it stop at the first name that is not plain.
    const auto refuseName = [&](const std::string& name) {
        throw Refusal("The recovery data " + quotedName(set.base + ".par2") + " names the file " + quotedName(name) +
                      ", which is not a plain name in its own folder, so it is not used.");
    };
    for (const Par2Target& target : set.targets)
        if (!isPlainTargetName(target.name))
            refuseName(target.name);
    std::vector<std::string> paths;
    for (const std::string& name : set.files)
        paths.push_back(joinPath(set.folder, name));
    std::optional<Par2Description> description = readPar2Set(paths);
    // A set id recorded for the set must equal the one read, so other packets under the same names
    // are refused; an empty id skips that comparison.
    if (!description || (!set.setId.empty() && description->setId != set.setId))
        throw RecoveryFailure("Checking the pieces against the recovery data " + quotedName(indexPath(set)) +
                              " failed: the recovery files are too damaged to use");
    // The names are checked again because the description read afresh may name files the set did
    // not.
    for (const Par2Target& target : description->targets)
        if (!isPlainTargetName(target.name))
            refuseName(target.name);

    SetScan scan;
    scan.folder = set.folder;
    scan.description = std::move(*description);
    const Par2Description& d = scan.description;
    const std::int64_t sliceSize = d.blockSize;
    scan.targets.resize(d.targets.size());

    // Every file opened once, here: a name swapped for a link later is not
    // followed, and the workers read what was checked.
    std::vector<std::optional<PlainFile>> targetFiles;
    for (std::size_t i = 0; i < d.targets.size(); ++i) {
        targetFiles.push_back(PlainFile::open(joinPath(set.folder, d.targets[i].name)));
        ScannedTarget& scanned = scan.targets[i];
        // One flag per slice, all unsound until a worker proves one sound; a target with no file
        // keeps them all false.
        scanned.soundSlices.assign(std::size_t(slicesOf(d.targets[i].size, sliceSize)), false);
        if (targetFiles.back()) {
            scanned.identity = targetFiles.back()->identity();
            scanned.sizeFound = targetFiles.back()->size();
            scanned.somethingThere = true;
        } else {
            struct stat st {};
            // lstat does not follow a link, so a link, even a dangling one, or a folder at the
            // name counts as something there, giving Damaged rather than Missing below.
            scanned.somethingThere = ::lstat(joinPath(set.folder, d.targets[i].name).c_str(), &st) == 0;
        }
    }
    std::vector<std::unique_ptr<InputFile>> recoveryFiles(d.files.size());
    for (std::size_t i = 0; i < d.files.size(); ++i) {
        // A recovery file that cannot be opened stays null, and its packets get no work item
        // below.
        try {
            recoveryFiles[i] = std::make_unique<InputFile>(d.files[i]);
        } catch (const FileError&) {
        }
    }

    // Work items: slice groups of each file there, whole files without
    // slice checksums, and each recovery packet.
    struct Item {
        enum Kind { Slices, WholeFile, Recovery } kind;
        std::size_t index; // target or recovery slice
        std::int64_t first = 0;
        std::int64_t count = 0;
    };
    std::vector<Item> items;
    std::int64_t total = 0;
    // With 1 MiB slices an item covers 16 slices; slices of 16 MiB or more give one slice per
    // item.
    const std::int64_t slicesPerItem = std::max<std::int64_t>(1, kItemBytes / sliceSize);
    for (std::size_t i = 0; i < d.targets.size(); ++i) {
        if (!targetFiles[i])
            continue;
        // The total counts each target file at most up to the target's size, saturating so
        // untrusted sizes cannot overflow it.
        total = saturatingAdd(total, std::min(targetFiles[i]->size(), d.targets[i].size));
        const std::int64_t slices = std::int64_t(scan.targets[i].soundSlices.size());
        if (d.targets[i].slices.empty()) {
            // Without slice checksums one item hashes the whole file, and its single verdict marks
            // every slice.
            items.push_back(Item{Item::WholeFile, i, 0, slices});
            continue;
        }
        for (std::int64_t first = 0; first < slices; first += slicesPerItem)
            items.push_back(Item{Item::Slices, i, first, std::min(slicesPerItem, slices - first)});
    }
    // Flags are chars rather than bools so that each item writes its own byte with no lock.
    std::vector<char> recoverySound(d.recoverySlices.size(), 0);
    for (std::size_t i = 0; i < d.recoverySlices.size(); ++i)
        if (recoveryFiles[d.recoverySlices[i].file]) {
            items.push_back(Item{Item::Recovery, i, 0, 0});
            total = saturatingAdd(total, d.recoverySlices[i].packetLength);
        }

    ParallelWork work;
    work.items = items.size();
    work.totalUnits = total;
    work.current = indexPath(set);
    // Each item writes only its own slots of these.
    work.work = [&](std::size_t index, std::atomic<std::int64_t>& done, const std::atomic<bool>& stop) {
        // The buffer is kept per worker thread, so items reuse it rather than allocate afresh.
        thread_local std::vector<unsigned char> buffer;
        buffer.resize(kReadSize);
        const Item& item = items[index];
        if (item.kind == Item::Recovery) {
            const Par2RecoverySlice& slice = d.recoverySlices[item.index];
            recoverySound[item.index] = recoveryPacketSound(*recoveryFiles[slice.file], slice, buffer, done, stop);
            return;
        }
        const PlainFile& file = *targetFiles[item.index];
        const Par2Target& target = d.targets[item.index];
        ScannedTarget& scanned = scan.targets[item.index];
        if (item.kind == Item::WholeFile) {
            const bool sound = wholeFileSound(file, target, buffer, done, stop);
            for (std::int64_t k = 0; k < item.count; ++k)
                scanned.soundSlices[std::size_t(k)] = sound;
            return;
        }
        SliceDigest digest;
        std::vector<char> sound(std::size_t(item.count), 0);
        // A stop ends the group early, leaving its remaining slices unsound.
        for (std::int64_t k = item.first; k < item.first + item.count && !stop; ++k) {
            const std::int64_t offset = k * sliceSize;
            // A slice the file does not reach in full cannot be sound,
            // unless it is the target's last and the file ends where it should.
            const std::int64_t end = std::min(offset + sliceSize, target.size);
            // A file too short for this slice reaches none of the later ones either, so the rest
            // of the group stays unsound.
            if (file.size() < end)
                break;
            // The last slice is hashed to the target's end only: bytes
            // appended past it are no part of it.
            sound[std::size_t(k - item.first)] =
                sliceSound(file, offset, end - offset, sliceSize, target.slices[std::size_t(k)], buffer, digest, done);
        }
        // std::vector<bool> packs bits: its slots are set by one thread at a
        // time, under a lock.
        static std::mutex bits;
        // One lock shared by every worker, since two items of the same target can hold bits in the
        // same packed word.
        std::lock_guard lock(bits);
        for (std::int64_t k = 0; k < item.count; ++k)
            scanned.soundSlices[std::size_t(item.first + k)] = sound[std::size_t(k)] != 0;
    };
    runParallel(work, observer);

    for (std::size_t i = 0; i < d.targets.size(); ++i) {
        ScannedTarget& scanned = scan.targets[i];
        const bool allSound =
            std::all_of(scanned.soundSlices.begin(), scanned.soundSlices.end(), [](bool b) { return b; });
        // A name holding something other than a plain file has no identity and is Damaged; Intact
        // needs every slice sound and the exact size, so appended bytes give Damaged though every
        // slice passes.
        if (!scanned.somethingThere)
            scanned.status = TargetStatus::Missing;
        else if (!scanned.identity)
            scanned.status = TargetStatus::Damaged;
        else if (allSound && scanned.sizeFound == d.targets[i].size)
            scanned.status = TargetStatus::Intact;
        else
            scanned.status = TargetStatus::Damaged;
        // Unsound slices are counted as lost only for targets that are not Intact.
        if (scanned.status != TargetStatus::Intact)
            scan.slicesLost += std::count(scanned.soundSlices.begin(), scanned.soundSlices.end(), false);
    }
    // The usable list keeps the recovery slices' order in the description.
    for (std::size_t i = 0; i < recoverySound.size(); ++i)
        if (recoverySound[i])
            scan.usableRecovery.push_back(i);
    return scan;
}

} // namespace kestrix
