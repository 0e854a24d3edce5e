// SPDX-License-Identifier: GPL-3.0-or-later
// When a batch of piece records is due: at so many pieces, bytes or so much
// time, whichever comes first, and every piece for a small set.
#include "RecordBatch.h"
#include "RunJournal.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

using namespace kestrix;
using namespace std::chrono_literals;

TEST(RecordBatch, IsDueAtTheFirstLimitReached)
{
    struct Case {
        const char* what;
        bool eachPiece;
        std::int64_t pieceBytes;
        std::chrono::milliseconds eachTakes;
        std::vector<std::size_t> duePieces; // 1-based, batch by batch: the piece whose add() says due
    };
    const Case cases[] = {
        {"a small set: every piece", true, 4096, 0ms, {1, 1, 1}},
        // Doubling up to the most, then staying there.
        {"tiny pieces, fast: the count", false, 4096, 0ms, {16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 4096}},
        {"large pieces: the bytes", false, 10 << 20, 0ms, {4, 4}},
        {"tiny pieces, slow: the time", false, 4096, 100ms, {5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto now = std::chrono::steady_clock::time_point{};
        RecordBatch batch(c.eachPiece, [&] { return now; });
        // A restarted batch counts afresh.
        std::vector<std::size_t> seen;
        for (std::size_t round = 0; round < c.duePieces.size(); ++round) {
            std::size_t due = 0;
            for (std::size_t piece = 1; piece <= RecordBatch::kMostPieces && due == 0; ++piece) {
                now += c.eachTakes;
                if (batch.add(c.pieceBytes))
                    due = piece;
            }
            seen.push_back(due);
            batch.restart();
        }
        EXPECT_EQ(seen, c.duePieces);
    }
}

TEST(RecordBatch, ABatchOfRecordsIsReadBackPieceByPiece)
{
    kestrix::testing::TempFolder dir;
    const std::string folder = dir.path().string();
    JournalRequest request;
    request.tag = "abc";
    request.base = "data";
    request.destination = folder;
    request.maxSize = 10;
    request.sourceSize = 30;
    {
        RunJournal journal(folder, "data.ch1", request, true, folder + "/data-001.ch1");
        journal.record(std::vector<JournalPiece>{{1, 10, ""}, {2, 10, ""}});
        journal.record(std::vector<JournalPiece>{});
        journal.record(std::vector<JournalPiece>{{3, 10, ""}});
        std::ifstream in(dir.path() / journalNameOf("data.ch1"), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::optional<JournalContents> read = parseJournal(text.str());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->pieces, (std::vector<JournalPiece>{{1, 10, ""}, {2, 10, ""}, {3, 10, ""}}));
    }
}
