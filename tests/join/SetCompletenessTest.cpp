// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a join can show the set it reads is the whole set: a lost last
// piece, a lost first piece of a set counting from 0, files that are no
// pieces, and the names a set proposes for the joined file. The sets are
// made by the real chop and the real split.
#include "ChopFile.h"
#include "Errors.h"
#include "Files.h"
#include "JoinPieces.h"
#include "PieceFolders.h"
#include "RecognisedSet.h"
#include "RunTool.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using namespace kestrix;
using namespace kestrix::testing;

namespace {

bool mentions(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

struct Completeness : PieceFolders {
    std::string source = dir / "data.bin";

    // Chops `size` bytes into pieces of 10 (simple) or 20 (name-imbedded).
    void chop(std::size_t size, PieceKind kind, bool checksums)
    {
        writeFile(source, patternBytes(size, std::uint32_t(size)));
        // A name-imbedded first piece holds the 11-byte "data.bin$$$" too.
        ChopRequest request{source, in, "data", kind == PieceKind::Simple ? 10 : 20, kind, CopyMode::Auto};
        request.writeChecksums = checksums;
        chopFile(request);
    }
    void split(std::size_t size, const std::vector<std::string>& options, const std::string& prefix)
    {
        writeFile(source, patternBytes(size, std::uint32_t(size)));
        std::vector<std::string> args = {"split", "-b", "10"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(source);
        args.push_back(in + "/" + prefix);
        ASSERT_EQ(runTool(args), 0);
    }
    JoinPlan plan(const std::string& selected)
    {
        const RecognisedSet set = recogniseSet(in + "/" + selected);
        return checkJoin(joinRequestFor(set, set.kind, out, "data.bin"));
    }
};

} // namespace

// A lost last piece leaves a set that ends on a full piece: without check
// data the join cannot tell, and says so; with the checksum file it refuses
// by name.
TEST_F(Completeness, ALostLastPieceIsRefusedByTheChecksumFileAndDoubtedWithout)
{
    struct Case {
        const char* what;
        PieceKind kind;
        std::size_t size;
        bool checksums;
        const char* lost; // removed after the chop
        const char* refusedWith; // with the checksum file: the refusal names it
        bool doubted; // without: the plan says the set cannot be shown complete
    } cases[] = {
        {"simple, last of three lost", PieceKind::Simple, 25, false, "data-003.ch1", nullptr, true},
        {"simple, a set ending on a full piece", PieceKind::Simple, 30, false, nullptr, nullptr, true},
        {"simple, a short last piece", PieceKind::Simple, 25, false, nullptr, nullptr, false},
        {"simple, with checksums", PieceKind::Simple, 25, true, "data-003.ch1", "\"data-003.ch1\"", false},
        {"imbedded, last lost", PieceKind::NameImbedded, 34, false, "data-003.ch2", nullptr, true},
        {"imbedded, with checksums", PieceKind::NameImbedded, 34, true, "data-003.ch2", "\"data-003.ch2\"", false},
        {"imbedded, one piece", PieceKind::NameImbedded, 2, false, nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(in))
            fs::remove_all(entry.path());
        chop(c.size, c.kind, c.checksums);
        if (c.lost)
            fs::remove(in + "/" + c.lost);
        const std::string first = c.kind == PieceKind::Simple ? "data-001.ch1" : "data-001.ch2";
        if (c.refusedWith) {
            const std::string message = refusalOf([&] { plan(first); });
            EXPECT_TRUE(mentions(message, c.refusedWith)) << message;
            continue;
        }
        const JoinPlan joined = plan(first);
        EXPECT_EQ(!joined.unchecked.empty(), c.doubted) << joined.unchecked;
        if (c.doubted) {
            EXPECT_TRUE(mentions(joined.unchecked, "cannot tell whether a last piece is missing")) << joined.unchecked;
        }
    }
}

TEST_F(Completeness, AnUncheckedJoinSaysSoInItsResult)
{
    chop(20, PieceKind::Simple, false);
    const RecognisedSet set = recogniseSet(in + "/data-001.ch1");
    const JoinRequest request = joinRequestFor(set, set.kind, out, "data.bin");
    const JoinPlan joined = checkJoin(request);
    ASSERT_FALSE(joined.unchecked.empty());
    EXPECT_TRUE(joinPieces(request, joined).unchecked);
    EXPECT_EQ(readFile(out + "/data.bin"), readFile(source));
}

// split -d and NAME.000 sets may count from 0: one that lost its first
// piece looks like one counting from 1. Letters always start at aa.
TEST_F(Completeness, ALostFirstPieceOfASetThatMayCountFromZeroIsDoubtedAndALostXaaIsNamed)
{
    struct Case {
        const char* what;
        std::vector<std::string> options;
        const char* prefix;
        const char* lost;
        const char* selected;
        const char* doubtNames; // nullptr: refused, naming `refusal`
        const char* refusal;
    } cases[] = {
        {"split -d lost x00", {"-d"}, "x", "x00", "x01", "\"x00\"", nullptr},
        {"NAME.000 lost .000",
         {"-d", "-a", "3"},
         "data.bin.",
         "data.bin.000",
         "data.bin.001",
         "\"data.bin.000\"",
         nullptr},
        {"letters lost xaa", {}, "x", "xaa", "xab", nullptr, "\"xaa\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(in))
            fs::remove_all(entry.path());
        split(35, c.options, c.prefix);
        fs::remove(in + "/" + c.lost);
        if (c.doubtNames) {
            const JoinPlan joined = plan(c.selected);
            EXPECT_TRUE(mentions(joined.unchecked, c.doubtNames)) << joined.unchecked;
            EXPECT_TRUE(mentions(joined.unchecked, "first piece is missing")) << joined.unchecked;
        } else {
            const std::string message = refusalOf([&] { plan(c.selected); });
            EXPECT_TRUE(mentions(message, c.refusal)) << message;
            EXPECT_FALSE(mentions(message, "\"x00\"")) << message;
        }
    }
}

// The recovery data names every piece: a set with it and no checksum file
// is refused by the lost piece's name, not doubted.
TEST_F(Completeness, RecoveryDataListsTheLostLastPiece)
{
    writeFile(source, patternBytes(30, 30));
    ChopRequest request{source, in, "data", 10, PieceKind::Simple, CopyMode::Auto};
    request.recoveryPercent = 50;
    chopFile(request);
    const std::string message = refusalOf([&] {
        fs::remove(in + "/data-003.ch1");
        plan("data-001.ch1");
    });
    EXPECT_TRUE(mentions(message, "\"data-003.ch1\"")) << message;
    EXPECT_TRUE(mentions(message, "recovery data")) << message;
}

TEST_F(Completeness, AFileOfNoSetsNamingIsNoSet)
{
    struct Case {
        std::vector<std::string> files;
        const char* selected;
    } cases[] = {
        {{"notes.txt"}, "notes.txt"},
        {{"report.pdf", "report-final.pdf"}, "report-final.pdf"},
        // Photos numbered by the camera are no split of IMG_204.
        {{"IMG_2041.jpg", "IMG_2042.jpg", "IMG_2043.jpg"}, "IMG_2042.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        for (const auto& entry : fs::directory_iterator(in))
            fs::remove_all(entry.path());
        for (const std::string& name : c.files)
            writeFile(in + "/" + name, "0123456789");
        const std::string message = refusalOf([&] {
            const RecognisedSet set = recogniseSet(in + "/" + c.selected);
            ADD_FAILURE() << set.kindText << " of " << set.listing.entries.size();
        });
        EXPECT_TRUE(mentions(message, "is no piece of a set")) << message;
    }
}

// A simple set keeps no name, but its checksum file's line for the chopped
// file does.
TEST_F(Completeness, ASimpleSetProposesTheNameItsChecksumFileGives)
{
    chop(25, PieceKind::Simple, true);
    EXPECT_EQ(recogniseSet(in + "/data-002.ch1").proposedName, "data.bin");
    fs::remove(in + "/data.ch1.sha256");
    EXPECT_EQ(recogniseSet(in + "/data-002.ch1").proposedName, "");
}

// A header naming a hidden file proposes it visible, and says so.
TEST_F(Completeness, AHiddenNameInTheHeaderIsProposedVisible)
{
    source = dir / ".bashrc";
    writeFile(source, "alias ll='ls -l'\n");
    chopFile(ChopRequest{source, in, "rc", 20, PieceKind::NameImbedded, CopyMode::Auto});
    const RecognisedSet set = recogniseSet(in + "/rc-001.ch2");
    EXPECT_EQ(set.proposedName, "bashrc");
    EXPECT_EQ(set.kind.hiddenHeaderName, ".bashrc");
    EXPECT_TRUE(mentions(hiddenNameNote(set.kind), "\".bashrc\", a hidden name; \"bashrc\" is proposed"));
}

// One bad line no longer drops the set's checksum file: the pieces its
// usable lines name are verified, the others need the user's word, and a
// damaged piece is refused as before.
TEST_F(Completeness, ADamagedChecksumFileStillChecksWhatItCanAndSaysWhatItCannot)
{
    const auto lineOf = [](const std::string& list, const std::string& name) {
        const std::size_t at = list.find("  " + name + "\n");
        const std::size_t start = list.rfind('\n', at) == std::string::npos ? 0 : list.rfind('\n', at) + 1;
        return std::make_pair(start, at + name.size() + 3 - start);
    };
    struct Case {
        const char* what;
        std::function<std::string(std::string)> spoil; // the list, changed
        const char* damaged; // a piece changed too
        const char* unchecked; // said by the plan; nullptr: nothing
        const char* refused; // the join's refusal; nullptr: joins whole
    } cases[] = {
        {"a line twice", [](std::string list) { return list + list.substr(0, list.find('\n') + 1); }, nullptr, nullptr,
         nullptr},
        {"a bad line and a damaged piece", [](std::string list) { return "garbage\n" + list; }, "data-002.ch1", nullptr,
         "\"data-002.ch1\""},
        {"a second digest for a piece",
         [](std::string list) { return list + std::string(64, '0') + "  data-002.ch1\n"; }, nullptr, "\"data-002.ch1\"",
         nullptr},
        {"a NUL in a piece's line",
         [&](std::string list) {
             const auto [start, length] = lineOf(list, "data-003.ch1");
             list[start + length - 3] = '\0';
             return list;
         },
         nullptr, "\"data-003.ch1\"", nullptr},
        {"the whole file's line unusable",
         [](std::string list) {
             const std::size_t at = list.find("# SHA256 (data.bin) = ");
             return list.replace(at, 2, "x");
         },
         nullptr, "cannot tell whether a last piece is missing", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(in))
            fs::remove_all(entry.path());
        for (const auto& entry : fs::directory_iterator(out))
            fs::remove_all(entry.path());
        chop(25, PieceKind::Simple, true);
        writeFile(in + "/data.ch1.sha256", c.spoil(readFile(in + "/data.ch1.sha256")));
        if (c.damaged) {
            std::string bytes = readFile(in + "/" + c.damaged);
            bytes[1] = char(~bytes[1]);
            writeFile(in + "/" + c.damaged, bytes);
        }
        const RecognisedSet set = recogniseSet(in + "/data-001.ch1");
        ASSERT_TRUE(set.check) << set.checkIgnored;
        const JoinRequest request = joinRequestFor(set, set.kind, out, "data.bin");
        const JoinPlan joined = checkJoin(request);
        if (c.unchecked) {
            EXPECT_TRUE(mentions(joined.unchecked, c.unchecked)) << joined.unchecked;
            EXPECT_TRUE(mentions(joined.unchecked, "cannot be used whole")) << joined.unchecked;
        } else {
            EXPECT_EQ(joined.unchecked, "");
        }
        if (c.refused) {
            EXPECT_TRUE(mentions(refusalOf([&] { joinPieces(request, joined); }), c.refused));
            EXPECT_FALSE(fs::exists(out + "/data.bin"));
        } else {
            EXPECT_EQ(joinPieces(request, joined).checksumsVerified, !c.unchecked);
            EXPECT_EQ(readFile(out + "/data.bin"), readFile(source));
        }
    }
}

// A file under the set's checksum file name that cannot be read at all is
// no list of other files: the pieces cannot be verified, and the join says so.
TEST_F(Completeness, AnUnusableChecksumFileOfTheSetLeavesItUnverified)
{
    chop(25, PieceKind::Simple, false);
    fs::create_directory(in + "/data.ch1.sha256");
    EXPECT_TRUE(mentions(plan("data-001.ch1").unchecked, "So the pieces cannot be verified"));
    fs::remove(in + "/data.ch1.sha256");
    writeFile(in + "/data.ch1.sha256", std::string(64, 'a') + "  other.bin\n");
    EXPECT_EQ(plan("data-001.ch1").unchecked, ""); // a list of other files: ignored, the set ends short
}
