// SPDX-License-Identifier: GPL-3.0-or-later
#include "CompanionNames.h"
#include "RunLock.h"
#include "Staging.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

using namespace kestrix;

// Every name a set's companion files have on the disk, made from what it
// stands for and read back to it: the two directions cannot drift apart.
TEST(CompanionNames, EachNameIsMadeAndReadBackByteForByte)
{
    struct Case {
        const char* name;
        CompanionName companion;
    };
    const Case cases[] = {
        {"data.ch1.sha256", {Companion::ChecksumFile, "data", ".ch1"}},
        {"data.ch2.sha256", {Companion::ChecksumFile, "data", ".ch2"}},
        {"data.sha256", {Companion::ChecksumFile, "data", ""}}, // the old name, still read
        {"my.report.ch1.sha256", {Companion::ChecksumFile, "my.report", ".ch1"}},
        {"data.ch1.par2", {Companion::RecoveryIndex, "data", ".ch1"}},
        {"data.ch2.vol0+1.par2", {Companion::RecoveryVolume, "data", ".ch2", 0, 1, 1, 1}},
        {"data.ch1.vol03+04.par2", {Companion::RecoveryVolume, "data", ".ch1", 3, 4, 2, 2}},
        {"data.ch1.vol127+128.par2", {Companion::RecoveryVolume, "data", ".ch1", 127, 128, 3, 3}},
        {"a b.ch1.vol1+2.par2", {Companion::RecoveryVolume, "a b", ".ch1", 1, 2, 1, 1}},
        {"data.join.sh", {Companion::KitShellScript, "data"}},
        {"data.join.cmd", {Companion::KitCmdScript, "data"}},
        {"data.README.txt", {Companion::KitReadme, "data"}},
        {"x.ch1.join.sh", {Companion::KitShellScript, "x.ch1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(makeCompanionName(c.companion), c.name);
        EXPECT_EQ(parseCompanionName(c.name), c.companion);
    }
}

TEST(CompanionNames, NamesOfNoCompanionAreNotTakenForOne)
{
    for (const char* other :
         {"data.ch1", "data-001.ch1", ".sha256", "data.ch1.sha25", "data.CH1.par2", "data.ch3.par2", "data.par2",
          "data.ch1.PAR2", "data.ch1.vol1+.par2", "data.ch1.vol+2.par2", "data.ch1.vol99999999999+1.par2", ".join.sh",
          "data.readme.txt", "data.ch1.sha256.bak", "DATA.CH1.SHA256"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(parseCompanionName(other));
    }
    // A volume number that is no number leaves the name an index of another key.
    EXPECT_FALSE(parseCompanionName("data.ch1.volx+1.par2"));
}

TEST(CompanionNames, TheSetKeyNamesTheRecoveryFilesAndTheRunsBookkeeping)
{
    EXPECT_EQ(setKeyOf("data", ".ch1"), "data.ch1");
    EXPECT_EQ(baseOfPrefix("data-"), "data");
    EXPECT_EQ(baseOfPrefix("my-set-"), "my-set");
    for (const char* noBase : {"", "-", "data", "data_"})
        EXPECT_FALSE(baseOfPrefix(noBase)) << noBase;
    // The journal and the lock are staging names of the key, read back as such.
    struct Case {
        const char* tag;
        const char* name;
    };
    for (const Case& c : {Case{"journal", ".data.ch1.kestrix-part-journal"},
                          Case{"lock", ".data.ch1.kestrix-part-lock"}, Case{"a1b2", ".data.ch1.kestrix-part-a1b2"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stagingNameOf(setKeyOf("data", ".ch1"), c.tag), c.name);
        const std::optional<StagingEntry> read = parseStagingName(c.name);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->shown, "data.ch1");
        EXPECT_FALSE(read->shortened);
    }
}

// The hidden files of a run: a set's and a join's output's apart, though a
// chop of "data" and a join into the file "data.ch1" have the same key.
TEST(CompanionNames, EachRunFileNameIsMadeAndReadBackByteForByte)
{
    struct Case {
        const char* name;
        RunFile what;
        const char* key;
    };
    const Case cases[] = {
        {".data.ch1.kestrix-part-lock", RunFile::SetLock, "data.ch1"},
        {".data.ch1.kestrix-part-journal", RunFile::SetJournal, "data.ch1"},
        {".data.ch1.kestrix-part-joinlock", RunFile::OutputLock, "data.ch1"},
        {".data.ch1.kestrix-part-joinjournal", RunFile::OutputJournal, "data.ch1"},
        {".my file.iso.kestrix-part-joinjournal", RunFile::OutputJournal, "my file.iso"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(makeRunFileName(c.what, c.key), c.name);
        EXPECT_EQ(parseRunFileName(c.name), (RunFileName{c.what, c.key}));
        EXPECT_TRUE(isRunFileTag(parseStagingName(c.name)->tag));
    }
    for (const char* other : {".data.ch1.kestrix-part-a1b2", ".data.ch1.kestrix-part", "data.ch1",
                              ".data.ch1.kestrix-prev-lock", ".data.ch1.kestrix-part-locks"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(parseRunFileName(other));
    }
    // The set's lock as the lock of a key makes it, the name earlier
    // versions used.
    kestrix::testing::TempFolder dir;
    const RunLock lock(dir.str(), "data.ch1", "the pieces", dir / "data-001.ch1");
    EXPECT_EQ(lock.path(), dir / makeRunFileName(RunFile::SetLock, "data.ch1"));
}
