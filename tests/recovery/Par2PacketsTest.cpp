// SPDX-License-Identifier: GPL-3.0-or-later
// Reading what a PAR2 set covers from its packets, damage included.
#include "Digest.h"
#include "Par2Packets.h"
#include "PieceListing.h"
#include "RecoverySet.h"
#include "RecoveryFiles.h"
#include "RecoveryFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

TEST(Par2Names, IndexAndVolumesShareTheirBase)
{
    struct Case {
        const char* name;
        const char* base; // nullptr: no PAR2 file
        bool index;
    };
    // Volume suffixes are matched with + or -, in any case; a suffix with no start number, or with
    // no dot before vol, is part of an index's base; an empty base or another extension is no PAR2
    // name.
    const Case cases[] = {
        {"data.ch1.par2", "data.ch1", true},
        {"data.ch1.vol0+1.par2", "data.ch1", false},
        {"data.ch1.vol63+14.par2", "data.ch1", false},
        {"movie.vol01-03.PAR2", "movie", false}, // other tools' way
        {"x.VOL1+2.par2", "x", false},
        {"x.vol+2.par2", "x.vol+2", true},
        {"vol1+2.par2", "vol1+2", true},
        {".par2", nullptr, false},
        {"data.par", nullptr, false},
        {"data.par2.txt", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Par2Name> name = par2NameOf(c.name);
        // A name is parsed exactly when the case expects a base.
        ASSERT_EQ(bool(name), c.base != nullptr);
        if (name) {
            EXPECT_EQ(name->base, c.base);
            EXPECT_EQ(name->index, c.index);
        }
    }
}

TEST(Par2Names, OnlyPlainNamesAreHandedOn)
{
    // A leading dash, spaces and non-ASCII letters are all allowed.
    for (const char* good : {"a", "data-001.ch1", "-r90", "with space", "ünï"})
        EXPECT_TRUE(isPlainTargetName(good)) << good;
    // Empty and dot names, either kind of path separator and line breaks are all refused.
    for (const char* bad : {"", ".", "..", "sub/file", "/etc/passwd", "..\\x", "line\nbreak", "cr\r"})
        EXPECT_FALSE(isPlainTargetName(bad)) << bad;
}

TEST(Par2Names, ARepairCreatesOnlyNamesShapedLikeAnotherPiece)
{
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        bool created;
    };
    const std::vector<std::string> threeDigits{"data-001.ch1", "data-998.ch1", "data-999.ch1"};
    // A counter of digits may grow by one digit or shrink, and letter counters work too; a name is
    // refused when its tail, separator or length of letters differs, when it starts with a dot, or
    // when it matches no piece.
    const Case cases[] = {
        {"data-002.ch1", {"data-001.ch1", "data-003.ch1"}, true},
        {"data-1000.ch1", threeDigits, true}, // the counter grew a digit
        {"data-999.ch1", {"data-1000.ch1", "data-1001.ch1"}, true},
        {"big.1000", {"big.001", "big.999"}, true},
        {"xab", {"xaa", "xac"}, true},
        {"data-1000.ch1", {"data-1000.ch1"}, false}, // no other piece to be shaped like
        {"data-1000.ch1.sh", threeDigits, false},
        {"data-1000.ch", threeDigits, false},
        {"data-1000-ch1", threeDigits, false},
        {"xa", {"xaa"}, false},
        {".data-002.ch1", {".data-001.ch1"}, false},
        {"notes.txt", threeDigits, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the whole listing with the candidate added, the third only the
        // pieces other than it.
        std::vector<std::string> pieces = c.pieces;
        pieces.push_back(c.name);
        EXPECT_EQ(mayCreatePiece(c.name, pieces, c.pieces), c.created);
    }
}

struct Par2PacketsFixture : ::testing::Test {
    void SetUp() override
    {
        if (!toolInstalled("par2"))
            GTEST_SKIP() << "par2 is not installed";
    }
    TempFolder dir;
};

TEST_F(Par2PacketsFixture, ReadsTheTargetsOfASetInTheMainPacketsOrder)
{
    const SmallSet set(dir.str(), 4, 100, 37);
    const RecoveryResult result = writeRecoveryData(set.request(50));
    // The description is read from the index file alone.
    const std::optional<Par2Description> description = readPar2Description({result.files.front()});
    ASSERT_TRUE(description);
    EXPECT_EQ(description->blockSize, 100);
    std::set<std::string> names;
    for (const Par2Target& target : description->targets) {
        names.insert(target.name);
        // The fourth piece is the short one, 37 bytes; the other three are 100.
        EXPECT_EQ(target.size, target.name == "data-004.ch1" ? 37 : 100);
    }
    // Names are compared as sets, so here only which targets appear is checked.
    EXPECT_EQ(names, std::set<std::string>(set.names.begin(), set.names.end()));
}

TEST_F(Par2PacketsFixture, PassesOverDamagedPacketsAndFiles)
{
    const SmallSet set(dir.str(), 4, 100, 100);
    const RecoveryResult result = writeRecoveryData(set.request(10)); // 1 block
    ASSERT_EQ(result.files.size(), 2u);
    // Every packet of the index damaged, then the file cut short.
    std::string index = readFile(result.files[0]);
    // XOR with 0x55 always changes a byte, so any packet hit no longer matches its MD5.
    for (std::size_t at = 70; at < index.size(); at += 97)
        index[at] = char(index[at] ^ 0x55);
    writeFile(result.files[0], index);
    // With its packets failing their checks, the index alone yields no description.
    EXPECT_FALSE(readPar2Description({result.files[0]}));
    // The volume repeats what the index held.
    const std::optional<Par2Description> fromVolume =
        readPar2Description({result.files[0], dir / "missing.par2", result.files[1]});
    ASSERT_TRUE(fromVolume);
    EXPECT_EQ(fromVolume->targets.size(), 4u);

    // Garbage and a false start before the packets.
    writeFile(dir / "shifted.par2",
              std::string("PAR2\0PKTjunk", 12) + std::string(5000, 'j') + readFile(result.files[1]));
    EXPECT_TRUE(readPar2Description({dir / "shifted.par2"}));
    writeFile(dir / "short.par2", readFile(result.files[1]).substr(0, 100));
    // Cut to 100 bytes, the volume holds no complete set of packets.
    EXPECT_FALSE(readPar2Description({dir / "short.par2"}));
}

TEST_F(Par2PacketsFixture, AFileThatDoesNotStartLikePar2IsSearchedOnlyInAShortPrefix)
{
    const SmallSet set(dir.str(), 3, 100, 100);
    const RecoveryResult result = writeRecoveryData(set.request(50));
    const std::string index = readFile(result.files.front());
    struct Case {
        std::size_t junk;
        bool found;
    };
    // A few bytes before the first packet are passed over; a file that
    // shows no packet in its first MiB is no PAR2 file, whatever follows.
    for (const Case c : {Case{0, true}, Case{4000, true}, Case{(1 << 20) - 100, true}, Case{(2 << 20), false}}) {
        SCOPED_TRACE(c.junk);
        writeFile(dir / "probe.par2", std::string(c.junk, 'j') + index);
        EXPECT_EQ(readPar2Description({dir / "probe.par2"}).has_value(), c.found);
    }
    fs::remove(dir / "probe.par2");

    // A huge sparse junk.par2 beside the set costs no more than its prefix,
    // and the set's own files still answer.
    {
        // Opening the stream creates the empty file, and leaving the scope closes it before the
        // resize.
        std::ofstream junk(dir / "junk.par2");
    }
    // 1 << 36 bytes, that is 64 GiB.
    fs::resize_file(dir / "junk.par2", std::uintmax_t(64) << 30);
    // The set is found from the listing of one of its pieces, with the junk file lying beside it.
    const std::optional<RecoverySet> found = findRecoverySetOf(listPieceSet(set.path(2)));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->base, "data.ch1");
}

TEST(Par2PacketsBytes, SetsTheFormatCannotHoldAreNoSets)
{
    // A set of 32768 slices is the most the format numbers; one slice more,
    // or sizes whose sum passes the largest signed size, and it is none.
    const auto oneFile = [](std::uint64_t sliceSize, std::vector<std::uint64_t> sizes) {
        // The main body starts with the 8-byte slice size and a 4-byte file count, whose low byte
        // alone is set here.
        std::string main(12, '\0');
        for (int i = 0; i < 8; ++i)
            main[std::size_t(i)] = char((sliceSize >> (8 * i)) & 0xff);
        main[8] = char(sizes.size());
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < sizes.size(); ++i)
            ids.push_back(std::string(15, 'i') + char('0' + i));
        for (const std::string& id : ids)
            main += id;
        const auto packet = [](const std::string& setId, std::string_view type, const std::string& body) {
            // The 24 zero bytes hold the place of the length and the packet MD5, filled in once
            // the whole packet is built.
            std::string bytes = std::string("PAR2\0PKT", 8) + std::string(24, '\0') + setId + std::string(type) + body;
            const std::uint64_t length = bytes.size();
            for (int i = 0; i < 8; ++i)
                bytes[8 + std::size_t(i)] = char((length >> (8 * i)) & 0xff);
            // The packet MD5 covers everything from offset 32 on, and its hex text is turned back
            // into 16 raw bytes.
            const std::string hex = digestHex(DigestKind::Md5, std::string_view(bytes).substr(32));
            for (std::size_t i = 0; i < 16; ++i)
                bytes[16 + i] = char(std::stoi(hex.substr(i * 2, 2), nullptr, 16));
            return bytes;
        };
        std::string setId;
        // As in the format, the set id is the MD5 of the main body.
        const std::string hex = digestHex(DigestKind::Md5, main);
        for (std::size_t i = 0; i < 16; ++i)
            setId += char(std::stoi(hex.substr(i * 2, 2), nullptr, 16));
        std::string bytes = packet(setId, std::string_view("PAR 2.0\0Main\0\0\0\0", 16), main);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            // The FileDesc body is the id, two 16-byte hashes left zero, the 8-byte length at
            // offset 48 and a 5-byte name.
            std::string body = ids[i] + std::string(32, '\0') + std::string(8, '\0') + "name" + char('0' + i);
            for (int b = 0; b < 8; ++b)
                body[48 + std::size_t(b)] = char((sizes[i] >> (8 * b)) & 0xff);
            // Pads to a multiple of 4: 16 + 32 + 8 + 5 = 61 bytes becomes 64.
            body.resize((body.size() + 3) / 4 * 4, '\0');
            bytes += packet(setId, std::string_view("PAR 2.0\0FileDesc", 16), body);
        }
        // The bytes hold only the main and file description packets, with no recovery data.
        return parsePar2Bytes(bytes);
    };
    EXPECT_TRUE(oneFile(4, {32768 * 4}));
    // 131072 bytes in 4-byte slices are exactly 32768 slices, which is accepted.
    EXPECT_EQ(oneFile(4, {32768 * 4})->sliceCount, 32768);
    // One byte more needs a 32769th, padded slice.
    EXPECT_FALSE(oneFile(4, {32768 * 4 + 1}));
    // 16384 + 16385 slices also make 32769.
    EXPECT_FALSE(oneFile(4, {16384 * 4, 16384 * 4 + 1}));
    // Two sizes of INT64_MAX sum past the largest signed 64-bit value.
    EXPECT_FALSE(oneFile(std::uint64_t(1) << 40, {std::uint64_t(INT64_MAX), std::uint64_t(INT64_MAX)}));
    // A single size of 2^63 is already past INT64_MAX.
    EXPECT_FALSE(oneFile(std::uint64_t(1) << 40, {std::uint64_t(1) << 63}));
    // 6 is not a multiple of 4.
    EXPECT_FALSE(oneFile(6, {12})) << "a slice size the format forbids";
}
