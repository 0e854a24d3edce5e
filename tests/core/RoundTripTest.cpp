// Every chop joins back to the source, byte for byte, for the sizes where
// the piece boundaries and the name header meet, through both copy paths.
#include "ChopFile.h"
#include "JoinPieces.h"
#include "SetFixtures.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

TEST(RoundTrip, ChopThenJoinGivesTheSourceBack)
{
    // The piece size, kept small so that every boundary case below stays a few bytes.
    const std::int64_t M = 32;
    const std::int64_t h = 11; // "data.bin$$$"
    // The sizes run from one byte, to where source data plus the header exactly fill one piece (M
    // - h) and one byte past it, to whole multiples of M and their neighbours.
    const std::int64_t sizes[] = {1, M - h, M - h + 1, M, 2 * M, 2 * M + 1, 3 * M - 1};

    for (PieceKind kind : {PieceKind::Simple, PieceKind::NameImbedded}) {
        for (CopyMode mode : {CopyMode::Auto, CopyMode::ReadWrite}) {
            for (std::int64_t size : sizes) {
                SCOPED_TRACE(::testing::Message()
                             << (kind == PieceKind::Simple ? "simple" : "name-imbedded") << ", "
                             << (mode == CopyMode::Auto ? "in-kernel copy" : "buffer") << ", "
                             << size << " bytes");
                TempFolder dir;
                fs::create_directory(dir / "pieces");
                const std::string source = dir / "data.bin";
                // Seeding the pattern with the size gives each case different bytes.
                writeFile(source, patternBytes(std::size_t(size), std::uint32_t(size)));

                const ChopResult chopped =
                    chopFile(ChopRequest{source, dir / "pieces", "data", M, kind, mode});
                // Simple pieces carry no header, so their count is checked with a header length of
                // 0.
                EXPECT_EQ(std::int64_t(chopped.pieces.size()),
                          PiecesNeeded(size, M, kind, kind == PieceKind::Simple ? 0 : h));

                const std::string first = dir / ("pieces/" + chopped.pieces.front().name);
                JoinRequest req = requestFromListing(first, dir.str(), "joined.bin", mode);
                const JoinResult joined = joinPieces(req);
                EXPECT_EQ(joined.bytesWritten, size);
                // Every row the listing gave the join was read, so no piece was skipped.
                EXPECT_EQ(joined.rowsLeftUnread, 0u);
                EXPECT_EQ(readFile(dir / "joined.bin"), readFile(source));
            }
        }
    }
}
