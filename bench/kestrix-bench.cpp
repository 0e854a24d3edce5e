// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the chop and the join that the window runs, on real files, and prints
// one line of figures: bytes, seconds, MB/s and the peak resident size.
//
//   kestrix-bench chop SRC DESTDIR M simple|imbedded [--read-write] [--checksums] [--no-flush]
//                      [--recovery=PCT]
//   kestrix-bench join FIRST_PIECE OUTPUT [--read-write] [--checksums] [--no-flush]
//   kestrix-bench verify FIRST_PIECE
//   kestrix-bench list FIRST_PIECE
//   kestrix-bench kernels
//
// FIRST_PIECE is any set the join page recognises: ours (BASE-001.ch1) or
// another tool's (NAME.001, xaa).
//
// --read-write forces the buffered copy instead of the in-kernel one.
// --no-flush leaves the results to the kernel's write-back instead of
// waiting until they are on the disk: the copy alone, as split and cat
// measure it.
// --checksums makes the chop write BASE.sha256 beside the pieces, and the join
// verify against it, or against another tool's check file beside its set
// (failing when there is none); without it the join does not look for one.
// verify checks the pieces against the set's check file without joining,
// as the join page's check does.
// --recovery=PCT makes the chop write recovery data for PCT% of its data;
// it prints the slices the engine chose and its GF(2^16) kernel.
// kernels times each GF(2^16) multiply-accumulate kernel this processor
// runs on one core (16 KiB regions from the cache, as the encoder feeds them).
#include "CheckFiles.h"
#include "ChopFile.h"
#include "Errors.h"
#include "JoinPieces.h"
#include "Md5Lanes.h"
#include "NumberText.h"
#include "PathParts.h"
#include "RecognisedSet.h"
#include "RecoveryEncoder.h"
#include "RecoveryPlan.h"
#include "RegionKernel.h"
#include "SetCheck.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace kestrix;

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: kestrix-bench chop SRC DESTDIR M simple|imbedded [--read-write] [--checksums] "
                 "[--no-flush] [--recovery=PCT]\n"
                 "       kestrix-bench join FIRST_PIECE OUTPUT [--read-write] [--checksums] [--no-flush]\n"
                 "       kestrix-bench verify FIRST_PIECE\n"
                 "       kestrix-bench list FIRST_PIECE\n"
                 "       kestrix-bench kernels\n");
    return 2;
}

long peakResidentKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // kilobytes on Linux
}

struct Options {
    CopyMode mode = CopyMode::Auto;
    bool checksums = false;
    Flush flush = Flush::ToDisk;
    int recoveryPercent = 0;
};

void report(const char* what, std::int64_t bytes, double seconds, std::size_t pieces, bool checksums)
{
    const double mbPerSecond = seconds > 0 ? double(bytes) / 1e6 / seconds : 0;
    std::printf("%s bytes=%lld seconds=%.3f MB/s=%.1f peak_rss_kib=%ld pieces=%zu checksums=%d\n", what,
                static_cast<long long>(bytes), seconds, mbPerSecond, peakResidentKiB(), pieces, checksums ? 1 : 0);
}

template <class Work>
double timed(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int chop(int argc, char** argv, const Options& options)
{
    if (argc < 6)
        return usage();
    const std::string kind = argv[5];
    if (kind != "simple" && kind != "imbedded")
        return usage();
    ChopRequest request;
    request.sourcePath = argv[2];
    request.destinationFolder = argv[3];
    request.base = nameWithoutExtension(request.sourcePath);
    request.maxSize = strToInt(RemoveCommas(argv[4]));
    request.kind = kind == "simple" ? PieceKind::Simple : PieceKind::NameImbedded;
    request.mode = options.mode;
    request.writeChecksums = options.checksums;
    request.flush = options.flush;
    request.recoveryPercent = options.recoveryPercent;
    ChopResult result;
    const double seconds = timed([&] { result = chopFile(request); });
    std::int64_t bytes = 0;
    for (const WrittenPiece& piece : result.pieces)
        bytes += piece.size;
    report("chop", bytes, seconds, result.pieces.size(), !result.checksumFile.empty());
    if (!result.recoveryFiles.empty()) {
        // The plan the chop made, for par2 create to be run with the same.
        const std::int64_t nameBytes = std::int64_t(result.pieces.size() * result.pieces.front().name.size());
        const RecoveryPlan plan = planRecovery(std::int64_t(result.pieces.size()), std::min(request.maxSize, bytes),
                                               request.recoveryPercent, nameBytes, bytes);
        std::printf("recovery files=%zu slice=%lld input_slices=%lld recovery_slices=%lld kernel=%s md5=%s %s\n",
                    result.recoveryFiles.size(), static_cast<long long>(plan.sliceSize),
                    static_cast<long long>(plan.inputSlices), static_cast<long long>(plan.recoverySlices),
                    recoveryEncoderKernel(), md5LanesKind(), result.recoveryText.c_str());
    }
    return 0;
}

int join(int argc, char** argv, const Options& options)
{
    if (argc < 4)
        return usage();
    const std::string first = argv[2];
    const std::string output = argv[3];
    JoinResult result;
    const double seconds = timed([&] {
        const RecognisedSet set = recogniseSet(first);
        if (set.kindError)
            throw FileError(*set.kindError);
        JoinRequest request = joinRequestFor(set, set.kind, folderPart(output), fileNamePart(output));
        request.mode = options.mode;
        if (!options.checksums)
            request.check.reset();
        request.flush = options.flush;
        // As "cat ... > OUTPUT" does, a rerun replaces the last one's file.
        request.agreed = Consent::toAll();
        result = joinPieces(request);
    });
    if (options.checksums && !result.checksumsVerified) {
        std::fprintf(stderr, "kestrix-bench: no checksum file beside the pieces was verified\n");
        return 1;
    }
    report("join", result.bytesWritten, seconds, result.rowsRead, result.checksumsVerified);
    return 0;
}

int verify(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string first = argv[2];
    bool allMatch = false;
    std::size_t matching = 0;
    std::int64_t bytes = 0;
    const double seconds = timed([&] {
        const RecognisedSet set = recogniseSet(first);
        if (!set.check)
            throw std::runtime_error("no check file beside the pieces");
        const SetVerification verification = verifySet(set.listing, *set.check);
        allMatch = verification.allMatch();
        matching = verification.matching.size();
        for (const ListedEntry& entry : set.listing.entries)
            bytes += entry.size;
    });
    if (!allMatch) {
        std::fprintf(stderr, "kestrix-bench: the pieces do not all match their check file\n");
        return 1;
    }
    report("verify", bytes, seconds, matching, true);
    return 0;
}

// What the join page does when the first piece is named: list the set in
// counter order and tell its kind.
int list(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string first = argv[2];
    PieceListing listing;
    const double seconds = timed([&] { listing = recogniseSet(first).listing; });
    std::int64_t bytes = 0;
    for (const ListedEntry& entry : listing.entries)
        bytes += entry.size;
    std::printf("list entries=%zu bytes=%lld seconds=%.3f peak_rss_kib=%ld\n", listing.entries.size(),
                static_cast<long long>(bytes), seconds, peakResidentKiB());
    return 0;
}

} // namespace

int kernels()
{
    constexpr std::size_t kRegion = 16384;
    std::vector<std::uint8_t> src(8 * kRegion, 0x5a), dst(kRegion, 0);
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = std::uint8_t(i * 131 + 7);
    for (const RegionKernel& kernel : availableRegionKernels()) {
        std::size_t bytes = 0;
        const double seconds = timed([&] {
            for (int round = 0; round < 4000; ++round) {
                const SplitTables tables = splitTablesFor(std::uint16_t(round * 40503 + 1));
                for (std::size_t s = 0; s < 8; ++s)
                    kernel.multiplyAccumulatePrepared(dst.data(), src.data() + s * kRegion, kRegion, tables);
                bytes += 8 * kRegion;
            }
        });
        std::printf("kernel=%s GB/s=%.2f\n", kernel.name, double(bytes) / 1e9 / seconds);
    }
    if (splitKernelAvailable()) {
        // The encoder's way: each input packed once, then multiplied into a packed output.
        std::vector<std::uint8_t> packed(src.size());
        packAvx2(packed.data(), src.data(), src.size());
        std::size_t bytes = 0;
        const double seconds = timed([&] {
            for (int round = 0; round < 4000; ++round) {
                const SplitTables tables = splitTablesFor(std::uint16_t(round * 40503 + 1));
                for (std::size_t s = 0; s < 8; ++s)
                    multiplyAccumulatePackedAvx2(dst.data(), packed.data() + s * kRegion, kRegion, tables);
                bytes += 8 * kRegion;
            }
        });
        std::printf("kernel=avx2-packed GB/s=%.2f\n", double(bytes) / 1e9 / seconds);
    }
    // Printed, so the work cannot be left out.
    std::printf("check=%u\n", unsigned(dst[0]));
    return 0;
}

int main(int argc, char** argv)
{
    // Flags may stand anywhere; what remains are the positional arguments.
    Options options;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--read-write") == 0)
            options.mode = CopyMode::ReadWrite;
        else if (std::strcmp(argv[i], "--checksums") == 0)
            options.checksums = true;
        else if (std::strcmp(argv[i], "--no-flush") == 0)
            options.flush = Flush::Deferred;
        else if (std::strncmp(argv[i], "--recovery=", 11) == 0)
            options.recoveryPercent = std::atoi(argv[i] + 11);
        else if (i > 0 && std::strncmp(argv[i], "--", 2) == 0)
            return usage();
        else
            args.push_back(argv[i]);
    }
    const int count = int(args.size());
    if (count < 2)
        return usage();
    try {
        if (std::strcmp(args[1], "chop") == 0)
            return chop(count, args.data(), options);
        if (std::strcmp(args[1], "kernels") == 0)
            return kernels();
        if (std::strcmp(args[1], "join") == 0)
            return join(count, args.data(), options);
        if (std::strcmp(args[1], "verify") == 0)
            return verify(count, args.data());
        if (std::strcmp(args[1], "list") == 0)
            return list(count, args.data());
        return usage();
    } catch (const FileError& error) {
        std::fprintf(stderr, "kestrix-bench: %s (%s: %s)\n", error.what(), error.path().c_str(),
                     error.systemText().c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kestrix-bench: %s\n", error.what());
    }
    return 1;
}
