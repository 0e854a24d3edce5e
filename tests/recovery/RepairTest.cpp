// SPDX-License-Identifier: GPL-3.0-or-later
// Sets that par2 itself made (its own slice sizes, several slices a piece,
// other tools' names) checked and rebuilt in this process, and what was
// rebuilt accepted by par2 again; damage beyond the data, damaged recovery
// files, hostile packets and pieces someone else laid out.
#include "Par2Packets.h"
#include "RecoveryCheck.h"
#include "RecoveryFailure.h"
#include "RecoveryFixtures.h"
#include "RecoverySet.h"

#include "Digest.h"
#include "PieceFolders.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// Pieces NAME-001.ch1 ... of `size` bytes (the last `lastSize`), and a
// PAR2 set par2 makes over them with its own slice size.
struct Par2MadeSet {
    // Folder that holds both the pieces and the PAR2 files.
    std::string folder;
    // Piece file names in counter order; path(counter) indexes this at counter - 1.
    std::vector<std::string> names;
    // Each piece's original content by name, used by expectIntact after damage and repair.
    std::map<std::string, std::string> bytes;
    // Path of the set's index file, which par2 create and verify are given.
    std::string index;

    // Writes the pieces through SmallSet and then runs par2 create with one thread, the given
    // slice size and recovery slice count, and the file count capped at the slice count. A
    // non-zero exit throws, so no test ever runs on a set that par2 failed to make.
    Par2MadeSet(const std::string& folder_, std::size_t count, std::size_t size, std::size_t lastSize,
                std::int64_t sliceSize, int recoverySlices, int recoveryFiles = 3) :
        folder(folder_)
    {
        const SmallSet set(folder, count, size, lastSize);
        names = set.names;
        bytes = set.bytes;
        index = folder + "/data.ch1.par2";
        std::vector<std::string> args{"create",
                                      "-q",
                                      "-q",
                                      "-t1",
                                      "-u",
                                      "-s" + std::to_string(sliceSize),
                                      "-c" + std::to_string(recoverySlices),
                                      "-n" + std::to_string(std::min(recoveryFiles, recoverySlices)),
                                      "--",
                                      index};
        for (const std::string& name : names)
            args.push_back(folder + "/" + name);
        if (runPar2Directly(args) != 0)
            throw std::runtime_error("par2 create failed");
    }

    // Counters are 1-based. Counter 0 wraps to the largest size_t, and names.at then throws.
    std::string path(std::size_t counter) const { return folder + "/" + names.at(counter - 1); }
    // Collects every .par2 file in the folder, the index and the volumes alike.
    std::vector<std::string> par2Files() const
    {
        std::vector<std::string> files;
        for (const std::string& name : namesIn(folder))
            if (name.ends_with(".par2"))
                files.push_back(folder + "/" + name);
        return files;
    }
    // `count` bytes flipped at each of `offsets` in piece `counter`.
    void flip(std::size_t counter, std::initializer_list<std::size_t> offsets, std::size_t count = 8) const
    {
        // Inverts `count` bytes from each offset, stopping at the file's end; flip(5, {2047})
        // inverts bytes 2047 to 2054.
        std::string content = readFile(path(counter));
        for (const std::size_t at : offsets)
            for (std::size_t i = at; i < at + count && i < content.size(); ++i)
                content[i] = char(~content[i]);
        writeFile(path(counter), content);
    }
    void expectIntact() const
    {
        for (const std::string& name : names)
            EXPECT_EQ(readFile(folder + "/" + name), bytes.at(name)) << name;
    }
    RecoverySet recovery() const
    {
        // Finds the set the way a user would, starting from the piece set of piece 1, and throws
        // when none is offered.
        const std::optional<RecoverySet> found = findRecoverySetOf(listPieceSet(path(1)));
        if (!found)
            throw std::runtime_error("no recovery set found");
        return *found;
    }
    // Exit code 0 means par2 itself accepts the set as it now stands.
    int par2Verify() const { return runPar2Directly({"verify", "-q", "-q", "-t1", "--", index}); }
};

// Skips the whole fixture when par2 is absent, since every test here needs it to make its sets;
// dir is a fresh temporary folder for each test.
struct Par2Repair : ::testing::Test {
    void SetUp() override
    {
        if (!toolInstalled("par2"))
            GTEST_SKIP() << "par2 is not installed (tools/install-deps.sh installs it)";
    }
    TempFolder dir;
};

TEST_F(Par2Repair, RebuildsWhatPar2MadeAndPar2AcceptsTheResult)
{
    struct Case {
        const char* what;
        std::size_t count, size, lastSize;
        std::int64_t sliceSize;
        int recovery;
        std::function<void(const Par2MadeSet&)> damage;
        // The names that checkRecovery must report, in its order.
        std::vector<std::string> missing, damaged;
    };
    // Second case: pieces of 40000 bytes in 1024-byte slices give 40 slices each, and the last
    // piece of 12345 bytes gives 13, so 53 lost slices against 90. Last case: 2 MiB pieces in 64
    // KiB slices give 32 slices each, and the last piece of 100001 bytes gives 2, so 34 lost
    // slices against 40.
    const Case cases[] = {
        {"a lost piece, one slice a piece",
         6,
         4096,
         1000,
         4096,
         2,
         [](const Par2MadeSet& s) { fs::remove(s.path(3)); },
         {"data-003.ch1"},
         {}},
        {"two lost pieces of many slices",
         8,
         40000,
         12345,
         1024,
         90,
         [](const Par2MadeSet& s) { fs::remove(s.path(2)), fs::remove(s.path(8)); },
         {"data-002.ch1", "data-008.ch1"},
         {}},
        {"bytes flipped in three pieces",
         5,
         30000,
         30000,
         2048,
         6,
         [](const Par2MadeSet& s) {
             // Flips at the first byte, in the middle, across the end (29995 leaves only 5 bytes
             // to invert) and from a slice's last byte 2047, so that the run spills into the next
             // slice.
             s.flip(1, {0}), s.flip(3, {10000, 29995}), s.flip(5, {2047});
         },
         {},
         {"data-001.ch1", "data-003.ch1", "data-005.ch1"}},
        {"a cut-off piece and bytes appended to another",
         4,
         10000,
         7777,
         512,
         30,
         [](const Par2MadeSet& s) {
             // A shortened piece and a lengthened one: both are still present, so both are
             // expected as damaged rather than missing.
             fs::resize_file(s.path(2), 3000);
             writeFile(s.path(4), readFile(s.path(4)) + "tail");
         },
         {},
         {"data-002.ch1", "data-004.ch1"}},
        {"a piece emptied, one lost, a short last slice",
         3,
         2 << 20,
         100001,
         65536,
         40,
         [](const Par2MadeSet& s) { fs::resize_file(s.path(3), 0), fs::remove(s.path(1)); },
         {"data-001.ch1"},
         {"data-003.ch1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, so no case sees another's files.
        TempFolder folder;
        const Par2MadeSet set(folder.str(), c.count, c.size, c.lastSize, c.sliceSize, c.recovery);
        c.damage(set);
        const RecoverySet recovery = set.recovery();
        const RecoveryCheck check = checkRecovery(recovery);
        EXPECT_EQ(check.missing, c.missing);
        EXPECT_EQ(check.damaged, c.damaged);
        EXPECT_TRUE(check.repairable) << recoveryReport(check);
        // The expected rebuilt list is the missing and damaged names together, in name order.
        std::vector<std::string> broken = c.missing;
        broken.insert(broken.end(), c.damaged.begin(), c.damaged.end());
        std::sort(broken.begin(), broken.end());
        EXPECT_EQ(repairPieces(recovery).rebuilt, broken);
        set.expectIntact();
        // The repaired set must pass par2's own verify and a fresh check, not only the byte
        // comparison.
        EXPECT_EQ(set.par2Verify(), 0);
        EXPECT_FALSE(checkRecovery(recovery).needsRepair());
        // Nothing of the repair's own is left beside the set.
        for (const std::string& name : namesIn(folder.str()))
            EXPECT_FALSE(name.starts_with(".")) << name;
    }
}

TEST_F(Par2Repair, ScatteredDamageThatWholePieceBlocksCannotRepairIsRebuiltFromFineSlices)
{
    // 20 pieces, recovery data of 10% of the data in 1 KiB slices; 8 bytes
    // changed in each of 4 pieces: one piece a block could rebuild only 2.
    const Par2MadeSet set(dir.str(), 20, 64 << 10, 64 << 10, 1024, 128);
    for (std::size_t counter : {2, 7, 11, 19})
        set.flip(counter, {std::size_t(counter * 1000)});
    const RecoverySet recovery = set.recovery();
    const RecoveryCheck check = checkRecovery(recovery);
    EXPECT_EQ(check.damaged.size(), 4u);
    EXPECT_EQ(check.slicesLost, 4);
    EXPECT_EQ(repairPieces(recovery).rebuilt.size(), 4u);
    set.expectIntact();
    EXPECT_EQ(set.par2Verify(), 0);
}

TEST_F(Par2Repair, SetsMadeForNumberedVolumesWithSeveralVolumesASliceCountAreRebuiltAlike)
{
    // No -u here, unlike Par2MadeSet, and the pieces carry numbered-volume names instead of
    // counter names.
    std::vector<std::string> args{"create", "-q", "-q", "-t1", "-s4096", "-c12", "--", dir / "movie.mkv.par2"};
    std::map<std::string, std::string> bytes;
    for (int i = 1; i <= 6; ++i) {
        const std::string name = "movie.mkv.00" + std::to_string(i);
        // In 4096-byte slices, 10000 bytes make 3 slices with a short last one, and the 5000-byte
        // sixth volume makes 2.
        bytes[name] = patternBytes(i == 6 ? 5000 : 10000, std::uint32_t(i));
        writeFile(dir / name, bytes[name]);
        args.push_back(dir / name);
    }
    ASSERT_EQ(runPar2Directly(args), 0);
    fs::remove(dir / "movie.mkv.004");
    std::string damaged = bytes["movie.mkv.002"];
    // Byte 9999 is the last byte of volume 2, inside its short third slice.
    damaged[9999] = char(~damaged[9999]);
    writeFile(dir / "movie.mkv.002", damaged);

    // The set is found from the folder and the first volume's name instead of from a listed piece
    // set.
    const std::optional<RecoverySet> recovery = findRecoverySetOf(dir.str(), "movie.mkv.001");
    ASSERT_TRUE(recovery);
    EXPECT_EQ(recovery->blockSize, 4096);
    EXPECT_EQ(repairPieces(*recovery).rebuilt, (std::vector<std::string>{"movie.mkv.002", "movie.mkv.004"}));
    for (const auto& [name, content] : bytes)
        EXPECT_EQ(readFile(dir / name), content) << name;
    EXPECT_EQ(runPar2Directly({"verify", "-q", "-q", "-t1", "--", dir / "movie.mkv.par2"}), 0);
}

TEST_F(Par2Repair, DamageBeyondTheDataIsRefusedWithNothingChanged)
{
    // 8192-byte pieces in 1024-byte slices give 8 slices each, against 10 recovery slices.
    const Par2MadeSet set(dir.str(), 6, 8192, 8192, 1024, 10);
    fs::remove(set.path(4)); // 8 slices
    set.flip(1, {0, 2048, 4096}); // 3 more
    const auto before = folderState(dir.str());
    const RecoverySet recovery = set.recovery();
    const RecoveryCheck check = checkRecovery(recovery);
    EXPECT_FALSE(check.repairable);
    // 8 lost plus 3 damaged is 11 slices to solve for against 10 blocks, so the set is one block
    // short.
    EXPECT_EQ(check.blocksShort, 1);
    EXPECT_NE(recoveryReport(check).find("holds 10 usable recovery blocks and needs 1 more"), std::string::npos)
        << recoveryReport(check);
    // The refusal has to come before any write, which the folder snapshot compared below confirms.
    try {
        repairPieces(recovery);
        FAIL() << "repaired";
    } catch (const Refusal& refusal) {
        EXPECT_NE(std::string(refusal.what()).find("Nothing was changed."), std::string::npos);
    }
    EXPECT_EQ(folderState(dir.str()), before);
}

TEST_F(Par2Repair, DamagedAndTruncatedRecoveryFilesServeWhatTheyStillHold)
{
    struct Case {
        const char* what;
        std::function<void(const std::vector<std::string>& volumes)> spoil;
    };
    const Case cases[] = {
        {"bytes changed in a volume's slices",
         [](const std::vector<std::string>& volumes) {
             // Inverts every 1500th byte from 200 on, so the damage reaches many slice packets in
             // the volume while its other packets stay readable.
             std::string bytes = readFile(volumes.back());
             for (std::size_t at = 200; at < bytes.size(); at += 1500)
                 bytes[at] = char(~bytes[at]);
             writeFile(volumes.back(), bytes);
         }},
        {"a volume cut in half",
         [](const std::vector<std::string>& volumes) {
             fs::resize_file(volumes.back(), fs::file_size(volumes.back()) / 2);
         }},
        {"a volume lost", [](const std::vector<std::string>& volumes) { fs::remove(volumes.back()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        // 40 recovery slices over 3 volumes; 10 are needed.
        const Par2MadeSet set(folder.str(), 5, 10240, 10240, 1024, 40, 3);
        std::vector<std::string> volumes;
        for (const std::string& file : set.par2Files())
            if (file.find(".vol") != std::string::npos)
                volumes.push_back(file);
        // Sorted by size, so back() is the largest volume and the spoiled one holds the most
        // recovery slices.
        std::sort(volumes.begin(), volumes.end(),
                  [](const std::string& a, const std::string& b) { return fs::file_size(a) < fs::file_size(b); });
        ASSERT_EQ(volumes.size(), 3u);
        c.spoil(volumes);
        // 10240-byte pieces in 1024-byte slices: the lost piece is 10 slices, exactly what the
        // spoiled set must still supply.
        fs::remove(set.path(5));
        const RecoverySet recovery = set.recovery();
        const RecoveryCheck check = checkRecovery(recovery);
        // Some recovery blocks are lost with the spoiled volume, yet enough remain for the repair
        // to succeed.
        EXPECT_LT(check.recoveryBlocks, 40);
        EXPECT_GE(check.recoveryBlocks, 10);
        repairPieces(recovery);
        set.expectIntact();
    }
}

// ---- pieces someone else laid out -----------------------------------------

TEST_F(Par2Repair, ALinkInAPiecesPlaceIsReplacedByAPlainFileAndItsTargetIsUntouched)
{
    const Par2MadeSet set(dir.str(), 4, 4096, 4096, 1024, 8);
    TempFolder elsewhere;
    // The link target outside the set holds exactly the piece's right bytes and has the setuid bit
    // set.
    const std::string privileged = elsewhere / "setuid-program";
    writeFile(privileged, set.bytes.at("data-003.ch1"));
    ASSERT_EQ(::chmod(privileged.c_str(), 04755), 0);
    fs::remove(set.path(3));
    fs::create_symlink(privileged, set.path(3));

    const RecoverySet recovery = set.recovery();
    // Although the bytes read through the link are right, a link in a piece's place counts as
    // damaged.
    EXPECT_EQ(checkRecovery(recovery).damaged, (std::vector<std::string>{"data-003.ch1"}));
    repairPieces(recovery);
    struct stat st {};
    ASSERT_EQ(::lstat(set.path(3).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07000, 0u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // The umask can only be read by setting it, so it is set to 0 and restored at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The new piece has the mode a fresh file gets under the current umask.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    set.expectIntact();
    // stat follows no link here, since the target is a regular file outside the set.
    ASSERT_EQ(::stat(privileged.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 04755u) << "the link's target keeps its mode";
    EXPECT_EQ(readFile(privileged), set.bytes.at("data-003.ch1"));
}

TEST_F(Par2Repair, ASetuidPieceOfAnotherUserComesBackAsAPlainFileOfTheRepairer)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give the piece to another user";
    const Par2MadeSet set(dir.str(), 4, 4096, 4096, 1024, 8);
    set.flip(2, {100});
    // The piece belongs to another user before the repair.
    ASSERT_EQ(::chown(set.path(2).c_str(), 65534, 65534), 0); // nobody
    ASSERT_EQ(::chmod(set.path(2).c_str(), 04755), 0);
    repairPieces(set.recovery());
    struct stat st {};
    ASSERT_EQ(::lstat(set.path(2).c_str(), &st), 0);
    // The rebuilt piece belongs to the repairing user, root, and not to the previous owner.
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "the permission bits stay, setuid goes";
    set.expectIntact();
}

// ---- hostile packets ---------------------------------------------------------

std::uint64_t le64(const std::string& bytes, std::size_t at)
{
    // Reads 8 little-endian bytes from `at`, from the most significant byte at+7 down to at.
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
    return value;
}

void putLe(std::string& bytes, std::size_t at, std::uint64_t value, int width)
{
    // Writes the low `width` bytes of value, little-endian, from `at` on.
    for (int i = 0; i < width; ++i)
        bytes[at + std::size_t(i)] = char((value >> (8 * i)) & 0xff);
}

std::string md5Bytes(std::string_view data)
{
    // digestHex gives hex text; each pair of digits becomes one raw byte, 16 bytes for MD5.
    const std::string hex = digestHex(DigestKind::Md5, data);
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// type is the header's 16-byte type field and body is everything after the 64-byte header.
struct Packet {
    std::string type;
    std::string body;
};

// A PAR2 file split into its packets, read without the program's reader.
std::vector<Packet> packetsOf(const std::string& file)
{
    std::vector<Packet> packets;
    // The length at offset 8 counts the whole packet, header included, and the type sits at offset
    // 48; the walk stops when fewer than 64 bytes remain.
    for (std::size_t at = 0; at + 64 <= file.size();) {
        const std::size_t length = std::size_t(le64(file, at + 8));
        packets.push_back(Packet{file.substr(at + 48, 16), file.substr(at + 64, length - 64)});
        at += length;
    }
    return packets;
}

std::string packetBytes(const std::string& setId, const Packet& packet)
{
    // The header is 8 magic bytes, the 8-byte length, a 16-byte MD5, the 16-byte set id and the
    // 16-byte type, followed by the body.
    std::string bytes =
        std::string("PAR2\0PKT", 8) + std::string(8, '\0') + std::string(16, '\0') + setId + packet.type + packet.body;
    putLe(bytes, 8, bytes.size(), 8);
    // The MD5 covers everything from offset 32 on, that is set id, type and body, and is written
    // into bytes 16 to 31.
    const std::string md5 = md5Bytes(std::string_view(bytes).substr(32));
    bytes.replace(16, 16, md5);
    return bytes;
}

// Type fields contain NULs, so they are built with an explicit length of 16.
const std::string kMain("PAR 2.0\0Main\0\0\0\0", 16);
const std::string kFileDesc("PAR 2.0\0FileDesc", 16);

// Rewrites every PAR2 file of a set: `change` edits the packets, then the
// set's id (the main packet's MD5) and every packet's MD5 are made right.
void rewriteSet(const std::vector<std::string>& files, const std::function<void(std::vector<Packet>&)>& change)
{
    for (const std::string& file : files) {
        std::vector<Packet> packets = packetsOf(readFile(file));
        // The change comes first because adding a file alters the main packet's body, and the set
        // id is derived from that body.
        change(packets);
        std::string setId;
        for (const Packet& packet : packets)
            if (packet.type == kMain)
                setId = md5Bytes(packet.body);
        std::string bytes;
        for (const Packet& packet : packets)
            bytes += packetBytes(setId, packet);
        writeFile(file, bytes);
    }
}

// Adds an empty file of `name` to the set: no slices, so the recovery
// data still adds up and only the name decides.
void addEmptyFile(std::vector<Packet>& packets, const std::string& name)
{
    // An id derived from the name, so each added name gets its own id.
    const std::string fileId = md5Bytes("extra " + name);
    bool added = false;
    std::vector<Packet> out;
    for (Packet& packet : packets) {
        if (packet.type == kMain) {
            // The main body's file count is the 4 bytes at offset 8, and the ids follow from
            // offset 12. The new id goes after the existing `count` ids, and only then does the
            // count grow, since the insertion lies beyond offset 8.
            const auto count = std::uint32_t(le64(packet.body, 8) & 0xffffffff);
            packet.body.insert(12 + std::size_t(count) * 16, fileId);
            putLe(packet.body, 8, count + 1, 4);
        }
        out.push_back(packet);
        // The new description is placed once, right after the first existing one.
        if (packet.type == kFileDesc && !added) {
            // Id, two MD5s of empty data, a zero 8-byte length and the name, padded with NULs to a
            // multiple of 4; ".bashrc" gives 63 bytes, padded to 64.
            std::string body = fileId + md5Bytes("") + md5Bytes("") + std::string(8, '\0') + name;
            body.resize((body.size() + 3) / 4 * 4, '\0');
            out.push_back(Packet{kFileDesc, body});
            added = true;
        }
    }
    packets = std::move(out);
}

TEST_F(Par2Repair, RecoveryDataNamingFilesThatAreNoPiecesCreatesNoneOfThem)
{
    const std::string staging = stagingNameOf("data-002.ch1");
    // A dotfile, an unrelated name, names differing from the pieces only by an unusual character,
    // by letter case or by an invalid byte, and the staging name the repair itself uses.
    const std::string cases[] = {".bashrc",
                                 "README.txt",
                                 "data-00\u202E9.ch1",
                                 "DATA-002.ch1",
                                 staging,
                                 "data-0\xff"
                                 "5.ch1"};
    for (const std::string& name : cases) {
        SCOPED_TRACE(name);
        TempFolder folder;
        const Par2MadeSet set(folder.str(), 4, 2048, 2048, 1024, 4);
        // Every PAR2 file is rewritten, so the index and the volumes agree on the added file and
        // the set id.
        rewriteSet(set.par2Files(), [&](std::vector<Packet>& packets) { addEmptyFile(packets, name); });
        fs::remove(set.path(2));
        // The set still parses, so any refusal comes from the name and not from broken packets.
        ASSERT_TRUE(readPar2Description({set.index}).has_value()) << "the rewritten set reads";
        const auto before = folderState(folder.str());

        EXPECT_FALSE(findRecoverySetOf(listPieceSet(set.path(1)))) << "a set naming it is not offered";
        EXPECT_FALSE(findRecoverySetOf(folder.str(), "data-001.ch1"));
        // Nor does a set handed straight to the repair create it.
        const std::optional<Par2Description> description = readPar2Description({set.index});
        // Built by hand from the description, skipping the screening that findRecoverySetOf does,
        // so the repair's own check is what is tested.
        RecoverySet recovery{folder.str(), "data.ch1", {}, description->targets, description->blockSize, {}, {}, {}};
        for (const std::string& file : set.par2Files())
            recovery.files.push_back(fs::path(file).filename().string());
        EXPECT_THROW(repairPieces(recovery), Refusal);
        EXPECT_EQ(folderState(folder.str()), before);
    }
}

TEST_F(Par2Repair, RecoveryDataThatRebuildsWrongBytesPublishesNothing)
{
    const Par2MadeSet set(dir.str(), 4, 4096, 4096, 1024, 8, 1);
    // The recovery slices' bytes changed and their packets' MD5s made to
    // fit: every packet is sound, the rebuilt pieces are not.
    rewriteSet(set.par2Files(), [](std::vector<Packet>& packets) {
        for (Packet& packet : packets)
            if (packet.type == std::string("PAR 2.0\0RecvSlic", 16))
                packet.body[100] = char(packet.body[100] ^ 0x5a);
    });
    // Piece 2's 4 slices plus one damaged slice of piece 4 make 5 to solve for against 8.
    fs::remove(set.path(2));
    set.flip(4, {10});
    const auto before = folderState(dir.str());
    const RecoverySet recovery = set.recovery();
    // The check passes because every packet is consistent; the wrong bytes only show once the
    // rebuilt pieces are verified.
    EXPECT_TRUE(checkRecovery(recovery).repairable);
    try {
        repairPieces(recovery);
        FAIL() << "repaired";
    } catch (const RecoveryFailure& failure) {
        EXPECT_NE(std::string(failure.what()).find("nothing was changed"), std::string::npos) << failure.what();
    }
    EXPECT_EQ(folderState(dir.str()), before) << "no rebuilt piece, no staged file";
}

// Cancels at the `after`-th progress call of phase `phase` (the check 0,
// the rebuild 1), however many calls the check took on this machine.
struct CancelInPhase : OperationObserver {
    // now counts phases, calls counts progress calls within the current phase, and last is the
    // previous done value.
    CancelInPhase(int phase_, int after_) : phase(phase_), after(after_) {}
    int phase, after;
    int now = 0, calls = 0;
    std::int64_t last = 0;
    void progress(std::int64_t done, std::int64_t, const std::string&) override
    {
        // A drop in done marks the next phase: the check ends at its total and the rebuild starts
        // again from 0.
        if (done < last) {
            ++now;
            calls = 0;
        }
        last = done;
        ++calls;
    }
    // Cancels for good once past the target phase. With after = 0 the first poll in the phase
    // cancels, so {0, 0} stops before any progress arrives.
    bool cancelRequested() override { return now > phase || (now == phase && calls >= after); }
};

TEST_F(Par2Repair, ACancelAtAnyPhaseLeavesThePiecesAsTheyWere)
{
    // 50000-byte pieces in 1024-byte slices give 49 slices each; the lost piece and two flipped
    // slices in piece 6 make 51 to solve for.
    const Par2MadeSet set(dir.str(), 6, 50000, 50000, 1024, 120);
    fs::remove(set.path(1));
    set.flip(6, {300, 40000});
    const auto before = folderState(dir.str());
    const RecoverySet recovery = set.recovery();
    // The rebuild reports once as it starts and once after each row step
    // of its elimination, one for each lost slice.
    const int steps = int(checkRecovery(recovery).slicesLost);
    ASSERT_GT(steps, 40);
    // The check's start and end; the rebuild's start, the elimination's
    // first step and its middle, then the copy of the sound slices, the
    // products, the sums and the solve.
    for (const auto& [phase, after] : std::vector<std::pair<int, int>>{
             {0, 0}, {0, 1}, {1, 0}, {1, 2}, {1, steps / 2}, {1, steps + 2}, {1, steps + 4}, {1, steps + 7}}) {
        SCOPED_TRACE(std::to_string(phase) + ", " + std::to_string(after));
        CancelInPhase cancel(phase, after);
        try {
            repairPieces(recovery, &cancel);
            ADD_FAILURE() << "not cancelled";
        } catch (const Cancelled&) {
        }
        EXPECT_EQ(folderState(dir.str()), before);
    }
}

// Counts the cancel polls of the rebuild (the phase whose progress starts
// again from nothing) and answers yes at the `cancelAt`-th (0: never).
struct RebuildPolls : OperationObserver {
    // cancelAt counts polls from 1, so the default of 0 never matches and the repair runs to the
    // end.
    explicit RebuildPolls(int cancelAt_ = 0) : cancelAt(cancelAt_) {}
    int cancelAt;
    bool rebuilding = false;
    int polls = 0;
    std::int64_t last = 0;
    void progress(std::int64_t done, std::int64_t, const std::string&) override
    {
        // Latches on the first drop in done and stays set for the rest of the run.
        rebuilding = rebuilding || done < last;
        last = done;
    }
    // Polls are counted only once rebuilding is set, and the answer is yes exactly at the
    // cancelAt-th poll.
    bool cancelRequested() override { return rebuilding && ++polls == cancelAt; }
};

// The elimination is m row steps, each of m rows by m words: with many
// lost slices it is most of the work, and a cancel is heard at each step.
TEST_F(Par2Repair, TheEliminationHearsACancelAtEachRowStepAndLeavesNothing)
{
    const Par2MadeSet set(dir.str(), 6, 50000, 50000, 1024, 120);
    fs::remove(set.path(2));
    fs::remove(set.path(5));
    const auto before = folderState(dir.str());
    const RecoverySet recovery = set.recovery();
    const int steps = int(checkRecovery(recovery).slicesLost);
    // Two lost pieces of 49 slices each make 98 row steps.
    ASSERT_EQ(steps, 98);

    // Cancels at the first, the middle and the last row step.
    for (const int at : {1, steps / 2, steps}) {
        SCOPED_TRACE(at);
        RebuildPolls cancel(at);
        EXPECT_THROW(repairPieces(recovery, &cancel), Cancelled);
        EXPECT_EQ(cancel.polls, at) << "stopped at the step that heard it";
        EXPECT_EQ(folderState(dir.str()), before);
    }
    RebuildPolls count;
    repairPieces(recovery, &count);
    // At least one poll for each row step, measured on a run that finishes.
    EXPECT_GE(count.polls, steps);
    set.expectIntact();
}

// The rebuild's memory, the elimination's matrix with it, is held to the
// cap handed in: windows narrower than a slice, in several passes, where
// they fit; a refusal before anything is written where even the narrowest
// do not.
TEST_F(Par2Repair, TheRebuildKeepsWithinTheMemoryCapOrRefusesFirst)
{
    struct Case {
        const char* what;
        std::size_t cap;
        bool rebuilt;
    };
    const Case cases[] = {
        {"the machine's cap", 0, true},
        {"room for windows a quarter of a slice wide", 200000, true},
        {"no room for the narrowest window", 60000, false},
        {"no room even for the matrix", 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        // Slices of 16 KiB, 4 a piece: a lost piece and a damaged slice
        // are 5 to solve for.
        const Par2MadeSet set(folder.str(), 4, 65536, 65536, 16384, 6);
        fs::remove(set.path(3));
        set.flip(1, {20000});
        const auto before = folderState(folder.str());
        if (c.rebuilt) {
            // Deferred flushing and the case's cap; a cap of 0 stands for the machine's own cap,
            // per the case text.
            EXPECT_EQ(repairPieces(set.recovery(), nullptr, Flush::Deferred, c.cap).rebuilt,
                      (std::vector<std::string>{"data-001.ch1", "data-003.ch1"}));
            set.expectIntact();
            EXPECT_EQ(set.par2Verify(), 0);
        } else {
            // refusalOf gives the refusal's message, which must name the 5 slices and say that
            // nothing was changed.
            const std::string refusal =
                refusalOf([&] { repairPieces(set.recovery(), nullptr, Flush::Deferred, c.cap); });
            EXPECT_NE(refusal.find("solving for its 5 lost slices takes"), std::string::npos) << refusal;
            EXPECT_NE(refusal.find("Nothing was changed."), std::string::npos) << refusal;
            EXPECT_NE(refusal.find("Bring back some of the missing or damaged pieces"), std::string::npos) << refusal;
            EXPECT_EQ(folderState(folder.str()), before);
        }
    }
}

} // namespace

namespace {

struct ProgressTrace : OperationObserver {
    std::vector<double> shares;
    void progress(std::int64_t done, std::int64_t total, const std::string&) override
    {
        // A total of 0 records -1, so such a call fails the range checks below.
        shares.push_back(total > 0 ? double(done) / double(total) : -1);
    }
};

// Two phases, the check and the rebuild, each counting its own work: the
// front ends show them on one bar, which each phase fills the rest of.
TEST_F(Par2Repair, TheRepairsProgressNeverGoesBackWithinAPhaseAndEachPhaseEndsFull)
{
    const Par2MadeSet set(dir.str(), 6, 50000, 50000, 1024, 120);
    fs::remove(set.path(4));
    set.flip(2, {100, 30000});
    ProgressTrace trace;
    repairPieces(set.recovery(), &trace);
    ASSERT_FALSE(trace.shares.empty());
    // Progress is split into phases wherever the share drops; the first phase is opened here
    // before the loop.
    std::vector<std::vector<double>> phases(1);
    for (std::size_t i = 0; i < trace.shares.size(); ++i) {
        EXPECT_GE(trace.shares[i], 0.0) << i;
        EXPECT_LE(trace.shares[i], 1.0) << i;
        if (i > 0 && trace.shares[i] < trace.shares[i - 1])
            phases.emplace_back();
        phases.back().push_back(trace.shares[i]);
    }
    ASSERT_EQ(phases.size(), 2u) << "the check, then the rebuild";
    for (const std::vector<double>& phase : phases)
        EXPECT_DOUBLE_EQ(phase.back(), 1.0);
    EXPECT_DOUBLE_EQ(phases[1].front(), 0.0) << "the rebuild starts from nothing";
    set.expectIntact();

    // Nothing to rebuild: the check alone, ending full.
    ProgressTrace intact;
    // A second run over the now intact set: the check alone runs, in order and ending full.
    repairPieces(set.recovery(), &intact);
    ASSERT_FALSE(intact.shares.empty());
    EXPECT_TRUE(std::is_sorted(intact.shares.begin(), intact.shares.end()));
    EXPECT_DOUBLE_EQ(intact.shares.back(), 1.0);
}

} // namespace
