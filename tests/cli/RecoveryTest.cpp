// SPDX-License-Identifier: GPL-3.0-or-later
// Recovery data through the command line: chop --recovery, verify against
// it, repair, join --repair; more damage than the data rebuilds, refused with
// nothing changed; and the commands without par2 on the PATH.
#include "CliFixture.h"
#include "FindTool.h"
#include "Par2PacketWriter.h"
#include "ScopedEnv.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

bool says(const std::string& text, const std::string& what)
{
    return text.find(what) != std::string::npos;
}

class RecoveryCli : public CliTest {
protected:
    // Ten pieces of 1,000 bytes with 20% recovery data: two slices.
    void SetUp() override
    {
        bytes = patternBytes(10'000, 3);
        writeFile(path("data.bin"), bytes);
        chopped = kestrix({"chop", "data.bin", "--no-checksums", "-s", "1000", "--recovery", "20%"});
        ASSERT_EQ(chopped.status, 0) << chopped.err;
        for (int i = 1; i <= 10; ++i)
            pieces[i] = readFile(piece(i));
    }

    std::string piece(int counter) const
    {
        char name[32];
        std::snprintf(name, sizeof name, "data-%03d.ch1", counter);
        return path(name);
    }

    void damage(int counter) const
    {
        std::string content = readFile(piece(counter));
        for (std::size_t i = 400; i < 408; ++i)
            content[i] = char(~content[i]);
        writeFile(piece(counter), content);
    }

    // Every entry with its bytes: what "nothing changed" compares.
    std::map<std::string, std::string> state() const
    {
        std::map<std::string, std::string> all;
        for (const std::string& name : entries())
            all[name] = readFile(path(name));
        return all;
    }

    int par2Verify() const { return runToolCapturing({findTool("par2"), "verify", "-q", "--", path("data.ch1.par2")}); }

    void expectPiecesAsChopped() const
    {
        for (int i = 1; i <= 10; ++i)
            EXPECT_EQ(readFile(piece(i)), pieces.at(i)) << piece(i);
    }

    std::string bytes;
    Outcome chopped;
    std::map<int, std::string> pieces;
};

} // namespace

TEST_F(RecoveryCli, ChopWritesRecoveryDataThatPar2Accepts)
{
    EXPECT_TRUE(says(chopped.out,
                     "Recovery data in 'data.ch1.par2' and 2 volumes: can rebuild up to 2 of 10 "
                     "pieces."))
        << chopped.out;
    std::vector<std::string> expected{"data.bin", "data.ch1.par2", "data.ch1.vol0+1.par2", "data.ch1.vol1+1.par2"};
    for (int i = 1; i <= 10; ++i)
        expected.push_back(fs::path(piece(i)).filename().string());
    EXPECT_EQ(entries(), sorted(expected));
    EXPECT_EQ(par2Verify(), 0);

    const Outcome verified = kestrix({"verify", "data-004.ch1"});
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_TRUE(says(verified.out, "All 10 pieces the recovery data covers are intact.")) << verified.out;

    // list names it and what it can rebuild, counted from its volumes.
    const Outcome listed = kestrix({"list", "data-002.ch1"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_TRUE(says(listed.out, "Recovery:   'data.ch1.par2' and 2 volumes, can rebuild up to 2 of 10 pieces\n"))
        << listed.out;
    fs::remove(path("data.ch1.vol1+1.par2"));
    EXPECT_TRUE(says(kestrix({"list", "data-002.ch1"}).out,
                     "Recovery:   'data.ch1.par2' and 1 volume, can rebuild up to 1 of 10 pieces\n"));
}

// The count comes from the recovery slices the files hold: a volume's
// name says only what its maker meant it to hold.
TEST_F(RecoveryCli, ListCountsThePiecesTheRecoverySlicesThereCanRebuild)
{
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* says;
    };
    const Case cases[] = {
        {"a volume renamed to claim more slices",
         [this] { fs::rename(path("data.ch1.vol1+1.par2"), path("data.ch1.vol1+9.par2")); },
         "and 2 volumes, can rebuild up to 2 of 10 pieces\n"},
        {"a second copy of a volume",
         [this] { fs::copy_file(path("data.ch1.vol1+1.par2"), path("data.ch1.vol2+1.par2")); },
         "and 3 volumes, can rebuild up to 2 of 10 pieces\n"},
        {"a volume cut off before its slice ends", [this] { fs::resize_file(path("data.ch1.vol1+1.par2"), 700); },
         "and 2 volumes, can rebuild up to 1 of 10 pieces\n"},
    };
    const std::string volume0 = readFile(path("data.ch1.vol0+1.par2"));
    const std::string volume = readFile(path("data.ch1.vol1+1.par2"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : entries())
            if (name.starts_with("data.ch1.vol"))
                fs::remove(path(name));
        writeFile(path("data.ch1.vol0+1.par2"), volume0);
        writeFile(path("data.ch1.vol1+1.par2"), volume);
        c.change();
        const Outcome listed = kestrix({"list", "data-002.ch1"});
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_TRUE(says(listed.out, c.says)) << listed.out;
    }
}

TEST_F(RecoveryCli, ALostAndADamagedPieceAreReportedRebuiltAndJoined)
{
    fs::remove(piece(3));
    damage(7);
    const auto harmed = state();

    const Outcome verified = kestrix({"verify", "data-001.ch1"});
    EXPECT_EQ(verified.status, 1);
    EXPECT_TRUE(says(verified.err, "1 piece is missing: \"data-003.ch1\"")) << verified.err;
    EXPECT_TRUE(says(verified.err, "1 piece is damaged: \"data-007.ch1\"")) << verified.err;
    EXPECT_TRUE(says(verified.err, "The recovery data can rebuild them.")) << verified.err;
    EXPECT_EQ(state(), harmed) << "verify writes nothing";

    // Through repair, or as part of the join.
    for (const bool inTheJoin : {false, true}) {
        SCOPED_TRACE(inTheJoin ? "join --repair" : "repair");
        if (inTheJoin) {
            fs::remove(piece(3));
            damage(7);
        }
        const Outcome outcome = inTheJoin ? kestrix({"join", "data-001.ch1", "-o", "joined.bin", "--repair"})
                                          : kestrix({"repair", "data-002.ch1"});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_TRUE(says(outcome.out,
                         "Rebuilt 2 pieces from the recovery data \"data.ch1.par2\": \"data-003.ch1\", "
                         "\"data-007.ch1\"."))
            << outcome.out;
        expectPiecesAsChopped();
        EXPECT_EQ(par2Verify(), 0);
        if (inTheJoin) {
            EXPECT_TRUE(says(outcome.out, "Joined 10 pieces into \"joined.bin\"")) << outcome.out;
            EXPECT_EQ(readFile(path("joined.bin")), bytes);
        }
    }
    // Nothing of the work is left beside the set.
    for (const std::string& name : entries())
        EXPECT_NE(name.front(), '.') << name;
}

TEST_F(RecoveryCli, MoreDamageThanTheDataRebuildsIsRefusedWithNothingChanged)
{
    fs::remove(piece(3));
    fs::remove(piece(4));
    damage(7);
    const auto harmed = state();
    const struct {
        std::vector<std::string> args;
    } cases[] = {
        {{"repair", "data-001.ch1"}},
        {{"join", "data-001.ch1", "-o", "joined.bin", "--repair"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Outcome outcome = kestrix(c.args);
        EXPECT_TRUE(failsWith(outcome, 1,
                              "The recovery data cannot rebuild the set: 2 pieces are missing and 1 "
                              "piece is damaged, and it holds 2 usable recovery blocks, 1 too few."));
        EXPECT_TRUE(says(outcome.err, "Nothing was changed.")) << outcome.err;
        EXPECT_EQ(state(), harmed);
    }
    const Outcome verified = kestrix({"verify", "data-001.ch1"});
    EXPECT_TRUE(failsWith(verified, 1, "cannot rebuild them all: it holds 2 usable recovery blocks and needs 1 more"));
}

TEST_F(RecoveryCli, APieceTheDataDoesNotCoverFailsVerifyAndTheRepairingJoin)
{
    // A stray of a longer set under the next counter: a join would take it
    // for the set's last piece, and the recovery data knows better.
    writeFile(piece(11), "left from a longer set");
    const auto before = state();
    const Outcome verified = kestrix({"verify", "data-001.ch1"});
    EXPECT_TRUE(failsWith(verified, 1, "Not in the recovery data (left from an older set?):"));
    EXPECT_TRUE(says(verified.err, "\"data-011.ch1\"")) << verified.err;
    const Outcome joined = kestrix({"join", "data-001.ch1", "-o", "joined.bin", "--repair"});
    EXPECT_TRUE(failsWith(joined, 1, "Nothing was joined."));
    EXPECT_EQ(state(), before);
}

TEST_F(RecoveryCli, WrongAmountsAndMissingDataOrPar2AreRefused)
{
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"chop", "data.bin", "-d", "out", "--recovery", "0"}, 2, "from 1% to 100%, not '0'"},
        {{"chop", "data.bin", "-d", "out", "-r", "101%"}, 2, "not '101%'"},
        {{"chop", "data.bin", "-d", "out", "--recovery=ten"}, 2, "not 'ten'"},
        {{"repair", "out/plain-001.ch1"}, 1, "There is no recovery data"},
    };
    fs::create_directories(path("out"));
    writeFile(path("out/plain-001.ch1"), "abc");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        EXPECT_TRUE(failsWith(kestrix(c.args), c.status, c.message));
    }
    EXPECT_EQ(entries("out"), std::vector<std::string>{"plain-001.ch1"});

    // A chop asks -f before replacing this set's earlier recovery files.
    for (int i = 1; i <= 10; ++i)
        fs::remove(piece(i));
    EXPECT_TRUE(failsWith(kestrix({"chop", "data.bin", "--no-checksums", "-s", "1000"}), 1, "\"data.ch1.par2\""));

    TempFolder bin; // a PATH without par2: writing recovery data needs none
    const ScopedPath without(bin.str());
    const Outcome written = kestrix({"chop", "data.bin", "--no-checksums", "-s", "1000", "-d", "out", "-r", "10"});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_TRUE(says(written.out,
                     "Recovery data in 'data.ch1.par2' and 1 volume: can rebuild up to 1 of 10 "
                     "pieces."))
        << written.out;
    writeFile(piece(1), pieces.at(1));
    // Checking and rebuilding need no par2: nine lost pieces are beyond the data.
    EXPECT_TRUE(failsWith(kestrix({"repair", "data-001.ch1"}), 1, "The recovery data cannot rebuild the set"));
}

TEST_F(RecoveryCli, AJoinThatAMissingPieceStopsPointsToTheRepair)
{
    fs::remove(piece(4));
    // Into a file, --repair would do; into a pipe, a repair first.
    const Outcome joined = kestrix({"join", "data-001.ch1", "-o", "out.bin"});
    EXPECT_TRUE(failsWith(joined, 1, "Give --repair to rebuild missing and damaged pieces")) << joined.err;
    const Outcome streamed = kestrix({"join", "data-001.ch1", "-o", "-"});
    EXPECT_TRUE(failsWith(streamed, 1, "Run 'kestrix repair' to rebuild")) << streamed.err;
    EXPECT_FALSE(fs::exists(path("out.bin")));
    // With the repair it joins.
    const Outcome repaired = kestrix({"join", "data-001.ch1", "-o", "out.bin", "--repair", "-q"});
    ASSERT_EQ(repaired.status, 0) << repaired.err;
    EXPECT_EQ(readFile(path("out.bin")), bytes);
}

// Without a checksum file the recovery data is the set's check: a damaged
// or lost piece is refused, and the message says --repair mends it.
TEST_F(RecoveryCli, AJoinChecksThePiecesAgainstTheRecoveryData)
{
    const struct {
        const char* what;
        std::function<void()> spoil;
        const char* says;
    } cases[] = {
        {"a damaged piece", [this] { damage(4); }, "Give --repair to rebuild missing and damaged pieces"},
        {"a lost last piece", [this] { std::filesystem::remove(piece(10)); }, "\"data-010.ch1\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        const auto before = state();
        EXPECT_TRUE(failsWith(kestrix({"join", "data-001.ch1", "-o", "copy.bin"}), 1, c.says));
        EXPECT_EQ(state(), before);
        // Standard output is checked before its first byte, a stream being
        // no file to take back.
        const Outcome streamed = kestrix({"join", "data-001.ch1", "-o", "-"});
        EXPECT_EQ(streamed.status, 1) << streamed.err;
        EXPECT_EQ(streamed.out, "");
        EXPECT_TRUE(says(streamed.err, "Run 'kestrix repair' to rebuild")) << streamed.err;
        EXPECT_EQ(state(), before);
        // --repair rebuilds it, then joins the file whole.
        ASSERT_EQ(kestrix({"join", "data-001.ch1", "-o", "copy.bin", "--repair", "-q"}).status, 0);
        EXPECT_EQ(readFile(path("copy.bin")), bytes);
        std::filesystem::remove(path("copy.bin"));
        expectPiecesAsChopped();
    }
}

TEST_F(RecoveryCli, AJoinWithRepairRefusesAnExistingOutputBeforeRebuildingAnything)
{
    damage(2);
    writeFile(path("copy.bin"), "mine");
    const auto before = state();
    EXPECT_TRUE(
        failsWith(kestrix({"join", "data-001.ch1", "-o", "copy.bin", "--repair"}), 1, "\"copy.bin\" already exists."));
    EXPECT_EQ(state(), before);
}

// The checksum file and the recovery data each check the pieces; where
// they disagree, verify fails.
TEST_F(RecoveryCli, VerifyFailsWhenTheChecksumFileAndTheRecoveryDataDisagree)
{
    ASSERT_EQ(kestrix({"chop", "data.bin", "-s", "1000", "--recovery", "10%", "-f", "-q"}).status, 0);
    ASSERT_EQ(kestrix({"verify", "data-001.ch1", "-q"}).status, 0);
    // The checksum file says piece 3 differs; the recovery data finds it whole.
    std::string list = readFile(path("data.ch1.sha256"));
    const std::size_t line = list.find("  data-003.ch1");
    ASSERT_NE(line, std::string::npos);
    list[line - 1] = list[line - 1] == '0' ? '1' : '0';
    writeFile(path("data.ch1.sha256"), list);
    const Outcome verified = kestrix({"verify", "data-001.ch1"});
    EXPECT_EQ(verified.status, 1) << verified.err;
    EXPECT_TRUE(says(verified.err, "\"data-003.ch1\"")) << verified.err;
    EXPECT_TRUE(says(verified.out, "All 10 pieces the recovery data covers are intact")) << verified.out;
}

// The damage one recovery block a piece could not mend: 8 bytes changed in
// each of 4 of 20 pieces, with 10% recovery data. The chop's fine slices
// cost it only the slices hit; the rebuilt set joins to the very bytes.
TEST_F(CliTest, ScatteredDamageIsRepairedAndTheJoinIsByteForByte)
{
    const std::string bytes = patternBytes(20 * 4096, 11);
    writeFile(path("data.bin"), bytes);
    const Outcome chopped = kestrix({"chop", "data.bin", "-s", "4096", "--recovery", "10%"});
    ASSERT_EQ(chopped.status, 0) << chopped.err;
    ASSERT_TRUE(says(chopped.out, "can rebuild up to 2 of 20 pieces")) << chopped.out;
    for (const char* name : {"data-002.ch1", "data-009.ch1", "data-013.ch1", "data-020.ch1"}) {
        std::string content = readFile(path(name));
        for (std::size_t i = 1000; i < 1008; ++i)
            content[i] = char(~content[i]);
        writeFile(path(name), content);
    }
    const Outcome verified = kestrix({"verify", "data-001.ch1"});
    EXPECT_EQ(verified.status, 1) << verified.out << verified.err;
    const Outcome repaired = kestrix({"repair", "data-001.ch1"});
    ASSERT_EQ(repaired.status, 0) << repaired.err;
    EXPECT_TRUE(says(repaired.out, "Rebuilt 4 pieces")) << repaired.out;
    fs::remove(path("data.bin"));
    const Outcome joined = kestrix({"join", "data-001.ch1", "-o", "data.bin"});
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(readFile(path("data.bin")), bytes);
}

TEST_F(RecoveryCli, ARecoverySliceThatAnotherPacketContradictsIsUsedOnlyWhenTheOthersFallShort)
{
    // A volume of another recovery set of the same id (an earlier chop of
    // a file that differs only past the pieces' first 16 KiB, copied back
    // beside the set) holds a packet for exponent 0 with other bytes,
    // sound in itself. The repair does not bet the set on it while the
    // other recovery slices suffice.
    const std::string volume = readFile(path("data.ch1.vol0+1.par2"));
    std::uint64_t length = 0;
    for (int i = 7; i >= 0; --i)
        length = length * 256 + std::uint8_t(volume[8 + std::size_t(i)]);
    ASSERT_EQ(volume.substr(48, 16), std::string("PAR 2.0\0RecvSlic", 16));
    std::string other = volume.substr(0, std::size_t(length));
    for (std::size_t i = 68; i < other.size(); ++i)
        other[i] = char(other[i] ^ 0x5a);
    const par2::Md5 hash = par2::md5Of(other.data() + 32, other.size() - 32);
    std::copy(hash.begin(), hash.end(), other.begin() + 16);
    writeFile(path("data.ch1.vol9+1.par2"), other);

    fs::remove(piece(3));
    const Outcome repaired = kestrix({"repair", piece(1)});
    EXPECT_EQ(repaired.status, 0) << repaired.err;
    expectPiecesAsChopped();
}
