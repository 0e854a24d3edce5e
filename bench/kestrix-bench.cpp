// Runs the chop and the join that the window runs, on real files, and prints
// one line of figures: bytes, seconds, MB/s and the peak resident size.
//
//   kestrix-bench chop SRC DESTDIR M simple|imbedded [--read-write]
//   kestrix-bench join FIRST_PIECE OUTPUT [--read-write]
//
// --read-write forces the buffered copy instead of the in-kernel one.
#include "ChopFile.h"
#include "Errors.h"
#include "JoinPieces.h"
#include "NumberText.h"
#include "PathParts.h"
#include "SetKind.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>

using namespace kestrix;

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: kestrix-bench chop SRC DESTDIR M simple|imbedded [--read-write]\n"
                 "       kestrix-bench join FIRST_PIECE OUTPUT [--read-write]\n");
    return 2;
}

long peakResidentKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // kilobytes on Linux
}

void report(const char* what, std::int64_t bytes, double seconds, std::size_t pieces)
{
    const double mbPerSecond = seconds > 0 ? double(bytes) / 1e6 / seconds : 0;
    std::printf("%s bytes=%lld seconds=%.3f MB/s=%.1f peak_rss_kib=%ld pieces=%zu\n", what,
                static_cast<long long>(bytes), seconds, mbPerSecond, peakResidentKiB(), pieces);
}

template <class Work>
double timed(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int chop(int argc, char** argv, CopyMode mode)
{
    if (argc < 6)
        return usage();
    const std::string kind = argv[5];
    if (kind != "simple" && kind != "imbedded")
        return usage();
    ChopRequest request;
    request.sourcePath = argv[2];
    request.destinationFolder = argv[3];
    request.base = NameWithoutExtension(request.sourcePath);
    request.maxSize = StrToInt(RemoveCommas(argv[4]));
    request.kind = kind == "simple" ? PieceKind::Simple : PieceKind::NameImbedded;
    request.mode = mode;
    ChopResult result;
    const double seconds = timed([&] { result = chopFile(request); });
    std::int64_t bytes = 0;
    for (const WrittenPiece& piece : result.pieces)
        bytes += piece.size;
    report("chop", bytes, seconds, result.pieces.size());
    return 0;
}

int join(int argc, char** argv, CopyMode mode)
{
    if (argc < 4)
        return usage();
    const std::string first = argv[2];
    const std::string output = argv[3];
    JoinResult result;
    const double seconds = timed([&] {
        const PieceListing listing = ListPieceSet(first);
        JoinRequest request = joinRequestFor(listing, recogniseKind(listing, first),
                                             FolderPart(output), NamePart(output));
        request.mode = mode;
        result = joinPieces(request);
    });
    report("join", result.bytesWritten, seconds, result.rowsRead);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const CopyMode mode =
        std::strcmp(argv[argc - 1], "--read-write") == 0 ? CopyMode::ReadWrite : CopyMode::Auto;
    if (mode == CopyMode::ReadWrite)
        --argc;
    try {
        if (std::strcmp(argv[1], "chop") == 0)
            return chop(argc, argv, mode);
        if (std::strcmp(argv[1], "join") == 0)
            return join(argc, argv, mode);
        return usage();
    } catch (const FileError& error) {
        std::fprintf(stderr, "kestrix-bench: %s (%s: %s)\n", error.what(), error.path().c_str(),
                     error.systemText().c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kestrix-bench: %s\n", error.what());
    }
    return 1;
}
