// SPDX-License-Identifier: GPL-3.0-or-later
// Recovery data written for small sets, checked and used to rebuild lost and
// damaged pieces; par2 itself agrees with what the program wrote.
#include "RecoveryFixtures.h"

#include "ChildProcess.h"
#include "Errors.h"
#include "Par2Packets.h"
#include "RecoveryCheck.h"
#include "RecoveryFailure.h"
#include "RecoverySet.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// Every test here needs par2 to create or verify sets, so all of them are skipped without it; each
// test gets a fresh temporary folder.
struct RecoveryFixture : ::testing::Test {
    void SetUp() override
    {
        if (!toolInstalled("par2"))
            GTEST_SKIP() << "par2 is not installed (tools/install-deps.sh installs it)";
    }

    TempFolder dir;

    // Throws instead of returning an empty optional, so a set that is not found stops the test
    // with an error.
    RecoverySet setOf(const SmallSet& set) const
    {
        const std::optional<RecoverySet> found = findRecoverySetOf(set.folder, set.names.front());
        if (!found)
            throw std::runtime_error("no recovery set found");
        return *found;
    }
};

bool mentions(const std::string& text, const std::string& what)
{
    return text.find(what) != std::string::npos;
}

} // namespace

TEST_F(RecoveryFixture, WritesIndexAndVolumesThatPar2ItselfVerifies)
{
    const SmallSet set(dir.str(), 14, 1000, 333);
    const RecoveryResult result = writeRecoveryData(set.request(10));
    // Fourteen pieces at 10% get 2 recovery slices, which the read-out counts as one whole piece.
    EXPECT_EQ(result.plan.recoverySlices, 2);
    EXPECT_EQ(rebuildText(result.plan), "can rebuild up to 1 of 14 pieces");
    ASSERT_FALSE(result.files.empty());
    EXPECT_EQ(result.files.front(), dir / "data.ch1.par2");

    std::set<std::string> expected(set.names.begin(), set.names.end());
    for (const std::string& file : result.files)
        expected.insert(fs::path(file).filename().string());
    // Only the pieces and the files written are there, so the staging folder is gone after
    // publishing.
    EXPECT_EQ(namesIn(dir.str()), expected) << "nothing else, no work folder left";
    std::int64_t written = 0;
    for (const std::string& file : result.files)
        written += std::int64_t(fs::file_size(file));
    // The files hold at least the two recovery slices of 1000 bytes and no more than the plan
    // reckoned.
    EXPECT_LE(written, result.plan.bytes);
    EXPECT_GE(written, 2 * 1000);

    std::string said;
    EXPECT_EQ(runPar2Directly({"verify", dir / "data.ch1.par2"}, &said), 0) << said;
    EXPECT_TRUE(mentions(said, "All files are correct")) << said;
}

TEST_F(RecoveryFixture, RebuildsALostPieceAndADamagedOneByteForByte)
{
    const SmallSet set(dir.str(), 10, 700, 123);
    // With 20% the data covers one removed piece and one damaged piece, which the check must tell
    // apart.
    writeRecoveryData(set.request(20));
    fs::remove(set.path(3));
    set.damage(7);

    const RecoverySet recovery = setOf(set);
    EXPECT_EQ(recovery.base, "data.ch1");
    EXPECT_EQ(recovery.targets.size(), 10u);
    const RecoveryCheck check = checkRecovery(recovery);
    EXPECT_EQ(check.missing, (std::vector<std::string>{"data-003.ch1"}));
    EXPECT_EQ(check.damaged, (std::vector<std::string>{"data-007.ch1"}));
    EXPECT_EQ(check.intact.size(), 8u);
    EXPECT_TRUE(check.repairable);
    const std::string report = recoveryReport(check);
    EXPECT_TRUE(mentions(report, "1 piece is missing:\r\"data-003.ch1\"")) << report;
    EXPECT_TRUE(mentions(report, "1 piece is damaged:\r\"data-007.ch1\"")) << report;
    EXPECT_TRUE(mentions(report, "The recovery data can rebuild them.")) << report;

    // Mode 0640 is set on the damaged piece before the repair, so the check further down shows the
    // rebuilt piece took it over.
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(set.path(7), mode);
    const RepairResult repaired = repairPieces(recovery);
    // Rebuilt pieces are listed in name order, the missing one and the damaged one together.
    EXPECT_EQ(repaired.rebuilt, (std::vector<std::string>{"data-003.ch1", "data-007.ch1"}));
    set.expectIntact();
    EXPECT_EQ(fs::status(set.path(7)).permissions(), mode) << "the rebuilt piece keeps the damaged one's mode";

    std::set<std::string> expected(set.names.begin(), set.names.end());
    for (const std::string& file : recovery.files)
        expected.insert(file);
    EXPECT_EQ(namesIn(dir.str()), expected) << "no work folder, no backups left";
    // Once rebuilt, a fresh check finds nothing left to repair, and par2 agrees.
    EXPECT_FALSE(checkRecovery(recovery).needsRepair());
    EXPECT_EQ(runPar2Directly({"verify", dir / "data.ch1.par2"}), 0);
}

TEST_F(RecoveryFixture, DamageBeyondTheDataIsRefusedWithNothingChanged)
{
    const SmallSet set(dir.str(), 10, 500, 500);
    // One recovery block cannot cover a lost piece and a damaged one as well, so the check counts
    // one block short.
    writeRecoveryData(set.request(5)); // one recovery block
    fs::remove(set.path(2));
    set.damage(5);
    const auto before = folderState(dir.str());

    const RecoverySet recovery = setOf(set);
    const RecoveryCheck check = checkRecovery(recovery);
    EXPECT_FALSE(check.repairable);
    EXPECT_EQ(check.recoveryBlocks, 1);
    EXPECT_EQ(check.blocksShort, 1);
    EXPECT_TRUE(
        mentions(recoveryReport(check), "cannot rebuild them all: it holds 1 usable recovery block and needs 1 more"))
        << recoveryReport(check);

    // The refusal names both kinds of loss, names the missing piece and says that nothing was
    // changed; the folder snapshot below confirms it.
    try {
        repairPieces(recovery);
        FAIL() << "repaired";
    } catch (const Refusal& refusal) {
        const std::string text = refusal.what();
        EXPECT_TRUE(mentions(text, "1 piece is missing and 1 piece is damaged")) << text;
        EXPECT_TRUE(mentions(text, "\"data-002.ch1\"")) << text;
        EXPECT_TRUE(mentions(text, "Nothing was changed.")) << text;
    }
    EXPECT_EQ(folderState(dir.str()), before);
}

TEST_F(RecoveryFixture, DamagedRecoveryFilesStillServeWhatTheyHold)
{
    const SmallSet set(dir.str(), 10, 600, 600);
    // The index goes, and 60 bytes of the last file are overwritten with 'x'. What stays intact
    // must still rebuild one lost piece and one damaged piece.
    const RecoveryResult result = writeRecoveryData(set.request(30)); // 3 slices: vol0+1, vol1+2
    ASSERT_EQ(result.files.size(), 3u);
    // The index goes; a volume loses bytes in its first recovery block.
    fs::remove(result.files[0]);
    std::string volume = readFile(result.files[2]);
    for (std::size_t i = 200; i < 260; ++i)
        volume[i] = 'x';
    writeFile(result.files[2], volume);
    fs::remove(set.path(4));
    set.damage(9);

    const RecoverySet recovery = setOf(set);
    // With the index gone, the set is found from its two volumes alone.
    EXPECT_EQ(recovery.files.size(), 2u);
    const RecoveryCheck check = checkRecovery(recovery);
    EXPECT_EQ(check.missing, (std::vector<std::string>{"data-004.ch1"}));
    EXPECT_EQ(check.damaged, (std::vector<std::string>{"data-009.ch1"}));
    EXPECT_TRUE(check.repairable);
    repairPieces(recovery);
    set.expectIntact();
}

TEST_F(RecoveryFixture, NoUsableRecoveryFileIsAClearFailure)
{
    const SmallSet set(dir.str(), 4, 100, 100);
    const RecoveryResult result = writeRecoveryData(set.request(25));
    const RecoverySet recovery = setOf(set);
    // The set is looked up before the overwrite. Afterwards every file holds only 200 'x' bytes,
    // so the check has nothing it can read and throws RecoveryFailure, not Refusal.
    for (const std::string& file : result.files)
        writeFile(file, std::string(200, 'x'));
    try {
        checkRecovery(recovery);
        FAIL() << "checked";
    } catch (const RecoveryFailure& failure) {
        EXPECT_TRUE(mentions(failure.what(), "the recovery files are too damaged to use")) << failure.what();
    }
}

TEST_F(RecoveryFixture, CancelledCreationLeavesNothingOfItsOwn)
{
    const SmallSet set(dir.str(), 8, 4000, 4000);
    const auto before = folderState(dir.str());
    // The observer cancels once it has seen `after` progress calls, so 0 cancels before any
    // progress. At each point of cancelling, the folder must match the snapshot taken before.
    for (int after : {0, 1, 3}) {
        SCOPED_TRACE(after);
        CancelAfter cancel(after);
        try {
            writeRecoveryData(set.request(50), &cancel);
            FAIL() << "not cancelled";
        } catch (const Cancelled&) {
        }
        EXPECT_EQ(folderState(dir.str()), before);
    }
}

TEST_F(RecoveryFixture, CancelledRepairLeavesThePiecesAsTheyWere)
{
    const SmallSet set(dir.str(), 8, 4000, 4000);
    writeRecoveryData(set.request(25));
    fs::remove(set.path(1));
    set.damage(8);
    const auto before = folderState(dir.str());
    const RecoverySet recovery = setOf(set);
    // The cancelled repairs leave the folder as it was, and the full repair at the end still
    // works, so they left nothing in its way.
    for (int after : {0, 2, 5}) {
        SCOPED_TRACE(after);
        CancelAfter cancel(after);
        EXPECT_THROW(repairPieces(recovery, &cancel), Cancelled);
        EXPECT_EQ(folderState(dir.str()), before);
    }
    repairPieces(recovery);
    set.expectIntact();
}

TEST_F(RecoveryFixture, WithoutPar2OnThePathDataIsWrittenCheckedAndRepaired)
{
    const SmallSet set(dir.str(), 3, 100, 100);
    // Held in an optional so that PATH can be restored with reset before par2 is run to verify
    // what was written without it.
    std::optional<ScopedPath> path;
    TempFolder emptyBin;
    // PATH holds only an empty folder and a folder that does not exist, so par2 cannot be found,
    // as the next line confirms.
    path.emplace(emptyBin.str() + ":/nonexistent");
    EXPECT_FALSE(toolInstalled("par2"));
    writeRecoveryData(set.request(50));
    const RecoverySet recovery = setOf(set);
    // Checking and rebuilding need no program of anyone else's either.
    fs::remove(set.path(2));
    EXPECT_EQ(checkRecovery(recovery).missing, (std::vector<std::string>{"data-002.ch1"}));
    EXPECT_EQ(repairPieces(recovery).rebuilt, (std::vector<std::string>{"data-002.ch1"}));
    set.expectIntact();
    path.reset();
    EXPECT_EQ(runPar2Directly({"verify", "--", dir / "data.ch1.par2"}), 0);
}

TEST_F(RecoveryFixture, PieceNamesThatLookLikeOptionsAreOnlyNames)
{
    // A base of "-r90" would read as an option to par2; the "--" before the path keeps it a file
    // name.
    const SmallSet set(dir.str(), 5, 300, 200, "-r90");
    const RecoveryResult result = writeRecoveryData(set.request(20));
    EXPECT_EQ(result.files.front(), dir / "-r90.ch1.par2");
    EXPECT_EQ(runPar2Directly({"verify", "--", dir / "-r90.ch1.par2"}), 0);
    fs::remove(set.path(2));
    const RecoverySet recovery = setOf(set);
    EXPECT_EQ(repairPieces(recovery).rebuilt, (std::vector<std::string>{"-r90-002.ch1"}));
    set.expectIntact();
}

TEST_F(RecoveryFixture, ANewSetReplacesTheEarlierDataOfThesePiecesButNoOneElses)
{
    const SmallSet set(dir.str(), 10, 100, 100);
    // Fifty percent of ten 100-byte pieces gives 5 slices, split as the comment shows; the later
    // 5% set has 1 slice, so it has only an index and one volume.
    writeRecoveryData(set.request(50)); // 5 slices: vol0+1, vol1+2, vol3+2
    ASSERT_TRUE(fs::exists(dir / "data.ch1.vol3+2.par2"));
    const RecoveryResult smaller = writeRecoveryData(set.request(5)); // 1 slice
    EXPECT_EQ(smaller.files.size(), 2u);
    // writeRecoveryData removes the earlier set's files that the new set did not write again,
    // vol3+2 among them.
    EXPECT_FALSE(fs::exists(dir / "data.ch1.vol3+2.par2")) << "the earlier volumes go";
    EXPECT_EQ(runPar2Directly({"verify", dir / "data.ch1.par2"}), 0);

    // Recovery data of other files under the same name stays.
    TempFolder other;
    const SmallSet theirs(other.str(), 2, 50, 50, "other");
    writeRecoveryData(theirs.request(50));
    // An index of another set's pieces now sits under a volume name of this base, so writing is
    // refused before anything is staged.
    fs::copy_file(other / "other.ch1.par2", dir / "data.ch1.vol9+1.par2");
    try {
        writeRecoveryData(set.request(10));
        FAIL() << "replaced";
    } catch (const Refusal& refusal) {
        EXPECT_TRUE(mentions(refusal.what(), "\"data.ch1.vol9+1.par2\", which is not recovery data of these pieces"))
            << refusal.what();
    }
}

TEST_F(RecoveryFixture, SetsThatPar2MadeForNumberedVolumesAreUsedAlike)
{
    // As other tools make them: the volumes' own names, par2's own block
    // size (many blocks a file), 15% redundancy.
    const std::string content = patternBytes(13 * 2048 + 100, 5);
    std::vector<std::string> volumes;
    for (std::size_t i = 0; i * 2048 < content.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "movie.mkv.%03zu", i + 1);
        writeFile(dir / name, content.substr(i * 2048, 2048));
        volumes.push_back(dir / name);
    }
    std::vector<std::string> args{"create", "-r25", "-b280", "--", dir / "movie.mkv.par2"};
    args.insert(args.end(), volumes.begin(), volumes.end());
    ASSERT_EQ(runPar2Directly(args), 0);

    const std::string lost = readFile(volumes[5]);
    const std::string damaged = readFile(volumes[12]);
    // Index 5 is movie.mkv.006 and index 12 is movie.mkv.013; the damaged one keeps its length but
    // every byte becomes 'z'.
    fs::remove(volumes[5]);
    writeFile(volumes[12], std::string(damaged.size(), 'z'));
    const std::optional<RecoverySet> recovery = findRecoverySetOf(dir.str(), "movie.mkv.001");
    ASSERT_TRUE(recovery);
    EXPECT_EQ(recovery->base, "movie.mkv");
    const RecoveryCheck check = checkRecovery(*recovery);
    EXPECT_EQ(check.missing, (std::vector<std::string>{"movie.mkv.006"}));
    EXPECT_EQ(check.damaged, (std::vector<std::string>{"movie.mkv.013"}));
    EXPECT_EQ(repairPieces(*recovery).rebuilt, (std::vector<std::string>{"movie.mkv.006", "movie.mkv.013"}));
    EXPECT_EQ(readFile(volumes[5]), lost);
    EXPECT_EQ(readFile(volumes[12]), damaged);
}

TEST_F(RecoveryFixture, DataNamingFilesOutsideItsFolderIsNeverUsed)
{
    fs::create_directories(dir / "set/sub");
    writeFile(dir / "set/sub/secret", "abcd");
    writeFile(dir / "set/piece-001", "efgh");
    // With -B the names stored are relative to the set folder, so one target is "sub/secret", a
    // name with a folder in it.
    ASSERT_EQ(runPar2Directly({"create", "-c1", "-B" + dir / "set", "--", dir / "set/evil.par2", dir / "set/piece-001",
                               dir / "set/sub/secret"}),
              0);
    const std::optional<RecoverySet> recovery = findRecoverySetOf(dir / "set", "piece-001");
    ASSERT_TRUE(recovery);
    EXPECT_TRUE(std::any_of(recovery->targets.begin(), recovery->targets.end(),
                            [](const Par2Target& target) { return !isPlainTargetName(target.name); }));
    // With sub/secret gone, a repair would have to create it below a subfolder. The check and the
    // repair both refuse, the folder is unchanged, and the file is not made.
    fs::remove(dir / "set/sub/secret");
    const auto before = folderState(dir / "set");
    EXPECT_THROW(checkRecovery(*recovery), Refusal);
    try {
        repairPieces(*recovery);
        FAIL() << "repaired";
    } catch (const Refusal& refusal) {
        EXPECT_TRUE(mentions(refusal.what(), "\"sub/secret\", which is not a plain name")) << refusal.what();
    }
    EXPECT_EQ(folderState(dir / "set"), before);
    EXPECT_FALSE(fs::exists(dir / "set/sub/secret"));
}

TEST_F(RecoveryFixture, NoSetCoversAPieceItDoesNotName)
{
    const SmallSet set(dir.str(), 3, 100, 100);
    writeRecoveryData(set.request(50));
    // A piece name the set does not list, or a folder that does not exist, gives no set; a piece
    // other than the first finds it.
    EXPECT_FALSE(findRecoverySetOf(dir.str(), "other-001.ch1"));
    EXPECT_FALSE(findRecoverySetOf(dir / "missing-folder", "data-001.ch1"));
    EXPECT_TRUE(findRecoverySetOf(dir.str(), "data-003.ch1"));
}

TEST_F(RecoveryFixture, ARepairWritesNothingOutsideThePiecesFolderAndLeavesNothingOfItsOwn)
{
    const SmallSet set(dir.str(), 6, 900, 100);
    writeRecoveryData(set.request(35));
    fs::remove(set.path(6));
    set.damage(2);
    const RecoverySet recovery = setOf(set);
    TempFolder tmp;
    RecoveryCheck check;
    RepairResult repaired;
    {
        // TMPDIR points to an empty folder only while checking and repairing; ScopedEnv restores
        // it at the end of the block, and afterwards that folder must still be empty.
        const ScopedEnv tmpdir("TMPDIR", tmp.str());
        check = checkRecovery(recovery);
        repaired = repairPieces(recovery);
    }
    EXPECT_EQ(check.missing, (std::vector<std::string>{"data-006.ch1"}));
    EXPECT_EQ(repaired.rebuilt, (std::vector<std::string>{"data-002.ch1", "data-006.ch1"}));
    set.expectIntact();
    EXPECT_TRUE(namesIn(tmp.str()).empty()) << "nothing in the temporary folder";
    std::set<std::string> expected(set.names.begin(), set.names.end());
    expected.insert(recovery.files.begin(), recovery.files.end());
    EXPECT_EQ(namesIn(dir.str()), expected);
}

TEST_F(RecoveryFixture, AWorkFolderThatAKilledRunLeftIsTakenOver)
{
    const SmallSet set(dir.str(), 4, 100, 100);
    // A work folder of the name the staging uses for this base, holding half-written files, as a
    // killed run leaves it.
    fs::create_directory(dir / ".data.ch1.par2.kestrix-part");
    writeFile(dir / ".data.ch1.par2.kestrix-part/data.ch1.par2", "half written");
    writeFile(dir / ".data.ch1.par2.kestrix-part/data.ch1.vol0+1.par2", "half written");
    const RecoveryResult result = writeRecoveryData(set.request(25));
    // Four pieces plus the files written and nothing else: the old work folder has been taken over
    // and is gone.
    EXPECT_EQ(namesIn(dir.str()).size(), 4 + result.files.size());
    EXPECT_EQ(runPar2Directly({"verify", dir / "data.ch1.par2"}), 0);
}

TEST_F(RecoveryFixture, APieceWithBytesAppendedIsDamagedAndCutBack)
{
    const SmallSet set(dir.str(), 5, 400, 400);
    writeRecoveryData(set.request(20));
    // Piece 3 keeps its bytes with more added after them. The check counts it damaged, and the
    // repair cuts it back to its own length.
    writeFile(set.path(3), set.bytes.at(set.names[2]) + "trailing bytes");
    const RecoverySet recovery = setOf(set);
    EXPECT_EQ(checkRecovery(recovery).damaged, (std::vector<std::string>{"data-003.ch1"}));
    repairPieces(recovery);
    set.expectIntact();
}

TEST_F(RecoveryFixture, ASetInAFolderNoOneMayWriteIsStillChecked)
{
    const SmallSet set(dir.str(), 4, 200, 200);
    writeRecoveryData(set.request(25));
    fs::remove(set.path(2));
    const RecoverySet recovery = setOf(set);
    // As a user whom the folder's mode stops (root passes every check).
    const UnprivilegedAnswer answer = asUnprivileged(dir, [&] {
        // Run through asUnprivileged, so root's exemption from mode checks does not hide a write
        // the check would need. The folder is made read-only for everyone, and the answer is
        // "checked" only for the expected verdict.
        if (::chmod(dir.str().c_str(), 0555) != 0)
            return std::string("chmod failed");
        try {
            const RecoveryCheck check = checkRecovery(recovery);
            return check.missing == std::vector<std::string>{"data-002.ch1"} && check.repairable
                       ? std::string("checked")
                       : recoveryReport(check);
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    });
    // Write access comes back before any assertion or skip, so the temporary folder can still be
    // removed.
    fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
    if (!answer.ran)
        GTEST_SKIP() << answer.text;
    EXPECT_EQ(answer.text, "checked");
    std::set<std::string> expected(set.names.begin(), set.names.end());
    expected.erase("data-002.ch1");
    expected.insert(recovery.files.begin(), recovery.files.end());
    EXPECT_EQ(namesIn(dir.str()), expected);
}

TEST_F(RecoveryFixture, AListedSetFindsItsOwnRecoveryDataEvenWithoutItsFirstPiece)
{
    const SmallSet set(dir.str(), 5, 100, 100);
    writeRecoveryData(set.request(20));
    // Another set in the folder covers the same pieces under another base.
    std::vector<std::string> args{"create", "-c1", "--", dir / "all.par2"};
    for (const std::string& name : set.names)
        args.push_back(dir / name);
    ASSERT_EQ(runPar2Directly(args), 0);
    fs::remove(set.path(1));

    // The listing starts from piece 3 because piece 1 is gone; the set found still lists
    // data-001.ch1 first and reports it missing.
    const std::optional<RecoverySet> found = findRecoverySetOf(listPieceSet(set.path(3)));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->base, "data.ch1");
    EXPECT_EQ(found->targets.front().name, "data-001.ch1");
    EXPECT_EQ(checkRecovery(*found).missing, (std::vector<std::string>{"data-001.ch1"}));
}

TEST_F(RecoveryFixture, AnIndexOverwrittenWithJunkLeavesTheVolumesToAnswer)
{
    const SmallSet set(dir.str(), 8, 300, 300);
    const RecoveryResult result = writeRecoveryData(set.request(25));
    // The index keeps its length but holds unrelated bytes, so everything must come from the
    // volumes.
    writeFile(result.files.front(), patternBytes(std::size_t(fs::file_size(result.files.front())), 99));
    fs::remove(set.path(8));
    const RecoverySet recovery = setOf(set);
    // The set's files still list the index's name, even though nothing in it can be read.
    EXPECT_EQ(recovery.files.front(), "data.ch1.par2");
    EXPECT_EQ(checkRecovery(recovery).missing, (std::vector<std::string>{"data-008.ch1"}));
    repairPieces(recovery);
    set.expectIntact();
}

// As root, a rebuilt piece that took the mode of what stood at its name
// would be a setuid program of root's with the recovery data's bytes: a
// damaged piece another user laid out with mode 4755, or a link to a
// setuid file. It keeps the permission bits of a plain piece only.
TEST_F(RecoveryFixture, ARebuiltPieceIsNeverSetuidAndNeverTakesALinksMode)
{
    struct Case {
        const char* what;
        bool link;
    };
    // In one case the damaged piece itself has mode 4755; in the other the piece is a symbolic
    // link to a file of mode 4755, whose bytes must stay "kept".
    for (const Case& c : {Case{"damaged piece of mode 4755", false}, Case{"link to a setuid file", true}}) {
        SCOPED_TRACE(c.what);
        TempFolder here;
        const SmallSet set(here.str(), 4, 300, 17);
        writeRecoveryData(set.request(50));
        const std::string target = here / "setuid-program";
        if (c.link) {
            writeFile(target, "kept");
            ASSERT_EQ(::chmod(target.c_str(), 04755), 0);
            fs::remove(set.path(2));
            fs::create_symlink(target, set.path(2));
        } else {
            set.damage(2);
            // Owner first: a change of owner clears the setuid bit.
            if (::geteuid() == 0) {
                // Only root can give the file to another owner; this comes before chmod because
                // changing the owner clears the setuid bit.
                ASSERT_EQ(::lchown(set.path(2).c_str(), 65534, 65534), 0);
            }
            ASSERT_EQ(::chmod(set.path(2).c_str(), 04755), 0);
        }
        const RecoverySet recovery = setOf(set);
        EXPECT_EQ(repairPieces(recovery).rebuilt, (std::vector<std::string>{"data-002.ch1"}));
        set.expectIntact();
        struct stat st {};
        // lstat looks at the name itself, so a link left in place would fail the S_ISREG check.
        ASSERT_EQ(::lstat(set.path(2).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The mask 07000 covers setuid, setgid and sticky; none of them may survive, and the owner
        // is the user who ran the repair.
        EXPECT_EQ(st.st_mode & 07000, 0u) << std::oct << (st.st_mode & 07777);
        EXPECT_EQ(st.st_uid, ::geteuid());
        if (c.link) {
            EXPECT_EQ(readFile(target), "kept");
            // The rebuilt piece must not take the 0755 bits of the link's target.
            EXPECT_NE(st.st_mode & 0777, 0755u) << "took the link's target's mode";
        } else {
            EXPECT_EQ(st.st_mode & 0777, 0755u) << "keeps the piece's own permission bits";
        }
    }
}

// Recovery data that also covers names which are no pieces of the set, gone
// from the folder now: a repair would create them (a hidden file, a
// README, a name reversed by U+202E, a case twin of a piece). A repair
// with such data rebuilds the set's own pieces and writes nothing else.
TEST_F(RecoveryFixture, DataCoveringNamesThatAreNoPiecesRebuildsOnlyThePieces)
{
    // Each extra name is covered by par2's set and then removed, so a repair that rebuilt every
    // target it lists would create it again.
    for (const char* extra :
         {".hidden", "README.txt", "data\u202e-009.ch1", "DATA-002.ch1", "data-002.ch1.kestrix-part-x"}) {
        SCOPED_TRACE(extra);
        TempFolder here;
        const SmallSet set(here.str(), 4, 300, 17);
        writeFile(here / extra, "not a piece");
        std::vector<std::string> args{"create", "-q", "-b20", "-r50", "--", here / "data.ch1.par2"};
        for (const std::string& name : set.names)
            args.push_back(here / name);
        args.push_back(here / extra);
        ASSERT_EQ(runPar2Directly(args), 0);
        fs::remove(here / extra);
        fs::remove(set.path(3));

        const std::optional<RecoverySet> found = findRecoverySetOf(listPieceSet(set.path(1)));
        // Finding no set is accepted as well; in either case the extra name must not reappear, and
        // symlink_status counts a dangling link too.
        if (found) {
            EXPECT_EQ(repairPieces(*found).rebuilt, std::vector<std::string>{"data-003.ch1"});
            set.expectIntact();
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(here / extra))) << "created a file that is no piece";
    }
}

// A repair killed while it wrote leaves its staged pieces; the next repair
// of the set removes them (and leaves another name's staging alone).
TEST_F(RecoveryFixture, ARepairCleansUpWhatAKilledRepairStaged)
{
    const SmallSet set(dir.str(), 4, 300, 17);
    writeRecoveryData(set.request(50));
    // A killed repair's staged copy of data-003.ch1 goes; the staging of other.bin, another
    // output, stays.
    writeFile(dir / stagingNameOf("data-003.ch1", "killed1"), "half a piece");
    writeFile(dir / stagingNameOf("other.bin", "live1"), "another output's");
    fs::remove(set.path(3));
    EXPECT_EQ(repairPieces(setOf(set)).rebuilt, std::vector<std::string>{"data-003.ch1"});
    set.expectIntact();
    EXPECT_FALSE(fs::exists(dir / stagingNameOf("data-003.ch1", "killed1")));
    EXPECT_TRUE(fs::exists(dir / stagingNameOf("other.bin", "live1")));
}

// The counter grows a digit past 999: the lone four-digit piece is as much
// a piece of the set as the others, lost alone or with a three-digit one.
TEST_F(RecoveryFixture, APieceWhoseCounterGrewADigitIsRebuiltEvenWhenItIsTheOnlyOne)
{
    struct Case {
        std::size_t count;
        std::vector<std::size_t> lost;
    };
    // %03zu gives "1000" four digits, so data-1000.ch1 is the only name of its width. It is lost
    // alone, lost beside later four-digit pieces, and lost together with data-999.ch1.
    for (const Case& c : {Case{1000, {1000}}, Case{1003, {1000}}, Case{1000, {999, 1000}}}) {
        SCOPED_TRACE(std::to_string(c.count) + " pieces");
        TempFolder folder;
        const SmallSet set(folder.str(), c.count, 8, 5);
        writeRecoveryData(set.request(1));
        for (const std::size_t counter : c.lost)
            fs::remove(set.path(counter));
        const std::optional<RecoverySet> recovery = findRecoverySetOf(listPieceSet(set.path(1)));
        ASSERT_TRUE(recovery);
        EXPECT_EQ(checkRecovery(*recovery).missing.size(), c.lost.size());
        std::vector<std::string> lost;
        for (const std::size_t counter : c.lost)
            lost.push_back(set.names.at(counter - 1));
        EXPECT_EQ(repairPieces(*recovery, nullptr, Flush::Deferred).rebuilt, lost);
        set.expectIntact();
    }
}

// The other direction: par2 repairs what the engine wrote through a cut-off
// volume and a damaged one, and where too little is left it refuses as the
// engine does, with nothing changed by either.
TEST_F(RecoveryFixture, Par2RepairsTheEnginesSetsThroughCutOffAndDamagedVolumes)
{
    struct Case {
        const char* what;
        std::vector<std::size_t> lost;
        bool repairable;
    };
    const Case cases[] = {
        {"a lost and a damaged piece", {2}, true},
        {"more lost than the volumes still hold", {2, 3, 6}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const SmallSet set(folder.str(), 10, 20000, 20000);
        const RecoveryResult result = writeRecoveryData(set.request(30));
        // More than 4 slices a piece and at least an index plus three volumes, so cutting one
        // volume and damaging another still leaves enough for the case that must repair.
        ASSERT_GT(result.plan.slicesPerPiece, 4);
        ASSERT_GE(result.files.size(), 4u);
        // The largest volume cut off in the middle of its slices, the next
        // one with bytes changed in its first slice.
        std::vector<std::string> volumes(result.files.begin() + 1, result.files.end());
        // Largest first: the biggest volume is cut to half its size, and the next has bytes 100 to
        // 139 inverted.
        std::sort(volumes.begin(), volumes.end(),
                  [](const std::string& a, const std::string& b) { return fs::file_size(a) > fs::file_size(b); });
        fs::resize_file(volumes[0], fs::file_size(volumes[0]) / 2);
        std::string volume = readFile(volumes[1]);
        for (std::size_t i = 100; i < 140; ++i)
            volume[i] = char(~volume[i]);
        writeFile(volumes[1], volume);
        for (const std::size_t counter : c.lost)
            fs::remove(set.path(counter));
        set.damage(5);
        const auto before = folderState(folder.str());

        std::string said;
        const int status = runPar2Directly({"repair", "-q", "--", result.files.front()}, &said);
        if (c.repairable) {
            EXPECT_EQ(status, 0) << said;
            set.expectIntact();
        } else {
            // par2 fails, the folder is unchanged, and this program's repair then refuses too
            // without changing anything.
            EXPECT_NE(status, 0) << said;
            EXPECT_EQ(folderState(folder.str()), before);
            EXPECT_THROW(repairPieces(setOf(set)), Refusal);
            EXPECT_EQ(folderState(folder.str()), before);
        }
    }
}
