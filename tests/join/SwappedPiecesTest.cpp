// SPDX-License-Identifier: GPL-3.0-or-later
// A piece swapped for a link or another file between the join's check and
// its read: the join reads only the files the check saw, never through a
// link, so no other file's bytes (a secret one's, say) reach the output.
#include "ChopFile.h"
#include "Errors.h"
#include "JoinPieces.h"
#include "PieceFolders.h"
#include "SetFixtures.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// Swaps the entry at `piece` just before the join opens it.
struct SwapAtOpen : FileFaults {
    std::string piece;
    std::function<void(const std::string&)> swap;
    void opening(const std::string& path) override
    {
        if (path == piece && swap) {
            swap(path);
            swap = nullptr;
        }
    }
};

struct SwapFixture : PieceFolders {
    std::string bytes = patternBytes(30);
    std::string secret = dir / "secret";

    void SetUp() override
    {
        PieceFolders::SetUp();
        writeFile(dir / "data.bin", bytes);
        writeFile(secret, "SECRETSECRET"); // as long as no piece, and its own bytes
        ChopRequest chop{dir / "data.bin", in, "data", 12, PieceKind::Simple, CopyMode::Auto};
        chopFile(chop);
    }
};

} // namespace

TEST_F(SwapFixture, APieceSwappedAfterTheCheckIsRefusedAsItIsOpened)
{
    struct Case {
        const char* what;
        void (*swap)(const std::string& piece, const std::string& secret);
    } cases[] = {
        {"a link to another file",
         [](const std::string& p, const std::string& s) {
             fs::remove(p);
             fs::create_symlink(s, p);
         }},
        {"another file of the same size",
         [](const std::string& p, const std::string& s) {
             fs::remove(p);
             fs::copy_file(s, p);
         }},
        {"a hard link to another file",
         [](const std::string& p, const std::string& s) {
             fs::remove(p);
             fs::create_hard_link(s, p);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool checksums : {false, true}) {
            SCOPED_TRACE(checksums ? "with checksums" : "without");
            fs::remove_all(in);
            fs::create_directory(in);
            ChopRequest chop{dir / "data.bin", in, "data", 12, PieceKind::Simple, CopyMode::Auto};
            chop.writeChecksums = checksums;
            chopFile(chop);
            SwapAtOpen fault;
            fault.piece = in + "/data-002.ch1";
            fault.swap = [&](const std::string& p) { c.swap(p, secret); };
            JoinRequest request = requestFromListing(in + "/data-001.ch1", out, "joined.bin");
            request.faults = &fault;
            const std::string message = refusalOf([&] { joinPieces(request); });
            EXPECT_NE(message.find("\"data-002.ch1\" is no longer a piece file"), std::string::npos) << message;
            EXPECT_TRUE(folderEntryNames(out).empty());
        }
    }
}

TEST_F(SwapFixture, AChildSwappingAPieceForALinkNeverGetsTheLinkedBytesIn)
{
    // The genuine piece stays reachable under a second name, so the child
    // can put it back: the join sees the real piece or a link, at random.
    const std::string piece = in + "/data-002.ch1";
    const std::string genuine = dir / "genuine";
    fs::create_hard_link(piece, genuine);
    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        const std::string link = dir / "link";
        const std::string back = dir / "back";
        for (;;) {
            ::symlink(secret.c_str(), link.c_str());
            ::rename(link.c_str(), piece.c_str());
            ::link(genuine.c_str(), back.c_str());
            ::rename(back.c_str(), piece.c_str());
        }
    }
    int joined = 0;
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        fs::remove(out + "/joined.bin");
        try {
            JoinRequest request = requestFromListing(in + "/data-001.ch1", out, "joined.bin");
            joinPieces(request);
            // What was joined is the set itself, never the secret.
            ASSERT_EQ(readFile(out + "/joined.bin"), bytes) << "round " << round;
            ++joined;
        } catch (const Refusal&) {
            ++refused;
        } catch (const FileError&) {
            ++refused; // the name was between its two entries
        }
    }
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    EXPECT_GT(joined + refused, 0);
    RecordProperty("joined", joined);
    RecordProperty("refused", refused);
}
