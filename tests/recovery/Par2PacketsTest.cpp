// Reading what a PAR2 set covers from its packets, damage included.
#include "Par2Packets.h"
#include "RecoveryFiles.h"
#include "RecoveryFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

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
        ASSERT_EQ(bool(name), c.base != nullptr);
        if (name) {
            EXPECT_EQ(name->base, c.base);
            EXPECT_EQ(name->index, c.index);
        }
    }
}

TEST(Par2Names, OnlyPlainNamesAreHandedOn)
{
    for (const char* good : {"a", "data-001.ch1", "-r90", "with space", "ünï"})
        EXPECT_TRUE(isPlainTargetName(good)) << good;
    for (const char* bad : {"", ".", "..", "sub/file", "/etc/passwd", "..\\x", "line\nbreak", "cr\r"})
        EXPECT_FALSE(isPlainTargetName(bad)) << bad;
}

struct Par2PacketsFixture : ::testing::Test {
    void SetUp() override
    {
        if (!par2Installed())
            GTEST_SKIP() << "par2 is not installed";
    }
    TempFolder dir;
};

TEST_F(Par2PacketsFixture, ReadsTheTargetsOfASetInTheMainPacketsOrder)
{
    const SmallSet set(dir.str(), 4, 100, 37);
    const RecoveryResult result = writeRecoveryData(set.request(50));
    const std::optional<Par2Description> description = readPar2Description({result.files.front()});
    ASSERT_TRUE(description);
    EXPECT_EQ(description->blockSize, 100);
    std::set<std::string> names;
    for (const Par2Target& target : description->targets) {
        names.insert(target.name);
        EXPECT_EQ(target.size, target.name == "data-004.ch1" ? 37 : 100);
    }
    EXPECT_EQ(names, std::set<std::string>(set.names.begin(), set.names.end()));
}

TEST_F(Par2PacketsFixture, PassesOverDamagedPacketsAndFiles)
{
    const SmallSet set(dir.str(), 4, 100, 100);
    const RecoveryResult result = writeRecoveryData(set.request(10)); // 1 block
    ASSERT_EQ(result.files.size(), 2u);
    // Every packet of the index damaged, then the file cut short.
    std::string index = readFile(result.files[0]);
    for (std::size_t at = 70; at < index.size(); at += 97)
        index[at] = char(index[at] ^ 0x55);
    writeFile(result.files[0], index);
    EXPECT_FALSE(readPar2Description({result.files[0]}));
    // The volume repeats what the index held.
    const std::optional<Par2Description> fromVolume =
        readPar2Description({result.files[0], dir / "missing.par2", result.files[1]});
    ASSERT_TRUE(fromVolume);
    EXPECT_EQ(fromVolume->targets.size(), 4u);

    // Garbage and a false start before the packets.
    writeFile(dir / "shifted.par2", std::string("PAR2\0PKTjunk", 12) + std::string(5000, 'j') + readFile(result.files[1]));
    EXPECT_TRUE(readPar2Description({dir / "shifted.par2"}));
    writeFile(dir / "short.par2", readFile(result.files[1]).substr(0, 100));
    EXPECT_FALSE(readPar2Description({dir / "short.par2"}));
}
