// SPDX-License-Identifier: GPL-3.0-or-later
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
    const std::int64_t M = 32;
    // The first name-imbedded piece holds "data.bin$$$" (11 bytes) and 21
    // bytes of the source; every other piece 32.
    const struct {
        std::int64_t size;
        std::size_t simplePieces;
        std::size_t imbeddedPieces;
    } cases[] = {
        {1, 1, 1}, {21, 1, 1}, {22, 1, 2}, {32, 1, 2}, {64, 2, 3}, {65, 3, 3}, {95, 3, 4},
    };

    for (PieceKind kind : {PieceKind::Simple, PieceKind::NameImbedded}) {
        for (CopyMode mode : {CopyMode::Auto, CopyMode::ReadWrite}) {
            for (const auto& c : cases) {
                const std::int64_t size = c.size;
                SCOPED_TRACE(::testing::Message()
                             << (kind == PieceKind::Simple ? "simple" : "name-imbedded") << ", "
                             << (mode == CopyMode::Auto ? "in-kernel copy" : "buffer") << ", " << size << " bytes");
                TempFolder dir;
                fs::create_directory(dir / "pieces");
                const std::string source = dir / "data.bin";
                writeFile(source, patternBytes(std::size_t(size), std::uint32_t(size)));

                const ChopResult chopped = chopFile(ChopRequest{source, dir / "pieces", "data", M, kind, mode});
                EXPECT_EQ(chopped.pieces.size(), kind == PieceKind::Simple ? c.simplePieces : c.imbeddedPieces);

                const std::string first = dir / ("pieces/" + chopped.pieces.front().name);
                JoinRequest req = requestFromListing(first, dir.str(), "joined.bin", mode);
                const JoinResult joined = joinPieces(req);
                EXPECT_EQ(joined.bytesWritten, size);
                EXPECT_EQ(joined.rowsLeftUnread, 0u);
                EXPECT_EQ(readFile(dir / "joined.bin"), readFile(source));
            }
        }
    }
}
