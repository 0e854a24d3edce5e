// SPDX-License-Identifier: GPL-3.0-or-later
// BASE.join.sh run by the shells recipients have, dash and busybox sh, with
// nothing on the PATH but the tools it may use: no kestrix.
#include "KitFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace kestrix::testing {
namespace {

struct Shell {
    const char* label;
    // The argv that starts the shell; the script path and any arguments are appended to it.
    std::vector<std::string> command; // the shell, run on the script
    // When set, sha256sum is taken from busybox too, so the tools under test are busybox's own.
    bool busyboxTools; // the tools are busybox's applets
};

// Besides these and the digest tool chosen by useTools, nothing is on the script's PATH.
const std::vector<std::string> kTools = {"cat", "tail", "wc", "ln", "mv", "rm", "sync"};

class ShellJoin : public ::testing::TestWithParam<Shell> {
protected:
    void SetUp() override
    {
        const Shell& shell = GetParam();
        // A missing shell fails the test rather than skipping it.
        if (::access(shell.command.front().c_str(), X_OK) != 0)
            FAIL() << shell.command.front() << " is needed: tools/install-deps.sh installs it";
        std::filesystem::create_directories(setFolder);
        // By default sha256sum is on the PATH; tests call useTools again to drop it or swap in
        // openssl.
        useTools({"sha256sum"});
    }

    // The PATH's tools: the common ones and `extra` (a digest tool or none).
    void useTools(const std::vector<std::string>& extra)
    {
        // The bin folder is rebuilt each time, so tools from an earlier call do not linger.
        std::filesystem::remove_all(bin);
        std::vector<std::string> tools = kTools;
        std::vector<std::string> real;
        for (const std::string& tool : extra)
            (GetParam().busyboxTools && tool == "sha256sum" ? tools : real).push_back(tool);
        linkTools(bin, tools, GetParam().busyboxTools ? "/usr/bin/busybox" : std::string());
        linkTools(bin, real);
    }

    ScriptRun join(const KitSet& set, const std::vector<std::string>& extra = {}, const std::string& from = {})
    {
        std::vector<std::string> args = GetParam().command;
        // Run as "./" plus the script name from the set's folder, or by its full path when `from`
        // names another folder.
        const std::string script = kitNamesFor(set.base).shellScript;
        // As the README says to: a name's leading "-" is no option then.
        args.push_back(from.empty() ? "./" + script : setFolder + "/" + script);
        args.insert(args.end(), extra.begin(), extra.end());
        // The PATH is just `bin`, and the output goes to a file under root.
        return runWithPath(args, from.empty() ? setFolder : from, bin, root / "output.txt");
    }

    // Every file in the set's folder once the script has run: the pieces,
    // the kit and `plus`.
    std::set<std::string> expectedNames(const KitSet& set, const std::vector<std::string>& plus = {}) const
    {
        // The pieces and the kit's three files, which the script must leave untouched.
        std::set<std::string> names;
        for (const KitPiece& piece : set.pieces)
            names.insert(piece.name);
        for (const std::string& name : kitFileNames(set.base))
            names.insert(name);
        names.insert(plus.begin(), plus.end());
        return names;
    }

    // Members are built in declaration order, so root exists before setFolder and bin are derived
    // from it.
    TempFolder root;
    const std::string setFolder = root / "set";
    const std::string bin = root / "bin";
};

TEST_P(ShellJoin, IntactSetsOfBothKindsJoinByteForByte)
{
    struct Case {
        PieceKind kind;
        std::size_t bytes;
        std::size_t maxSize;
    };
    // Plain 10 bytes in 3-byte pieces give 4 pieces; a 1-byte file gives a single piece; the
    // NameImbedded cases move the header boundary around.
    for (const Case& c : {Case{PieceKind::Simple, 10, 3}, Case{PieceKind::NameImbedded, 10, 14},
                          Case{PieceKind::Simple, 1, 1}, Case{PieceKind::NameImbedded, 40, 16}}) {
        std::filesystem::remove_all(setFolder);
        std::filesystem::create_directories(setFolder);
        const std::string bytes = patternBytes(c.bytes, std::uint32_t(c.maxSize));
        const KitSet set = writeSet(setFolder, "data", c.kind, "data.bin", bytes, c.maxSize);
        writeKit(setFolder, set);
        const ScriptRun run = join(set);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(readFile(setFolder + "/data.bin"), bytes);
        // Apart from the joined file, the folder holds only what was there before, so no temporary
        // file is left.
        EXPECT_EQ(namesIn(setFolder), expectedNames(set, {"data.bin"})) << run.output;
        EXPECT_NE(run.output.find("SHA-256 checksum the original's"), std::string::npos) << run.output;
    }
}

// Past 999 pieces the counter takes four digits: a sorted list would put
// -1000 before -101.
TEST_P(ShellJoin, SetPastNineHundredNinetyNinePiecesJoinsInCounterOrder)
{
    const std::string bytes = patternBytes(1003, 7);
    const KitSet set = writeSet(setFolder, "big", PieceKind::Simple, "big.bin", bytes, 1);
    // 1003 one-byte pieces: the last counter has four digits, and the script must still join in
    // counter order.
    ASSERT_EQ(set.pieces.back().name, "big-1003.ch1");
    writeKit(setFolder, set);
    const ScriptRun run = join(set);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(readFile(setFolder + "/big.bin"), bytes);
}

TEST_P(ShellJoin, DamagedOrMissingPiecesAreNamedAndNothingIsLeft)
{
    struct Case {
        const char* label;
        const char* piece; // the piece spoiled
        // How the piece is spoiled.
        int how; // 0 removed, 1 a byte changed, 2 cut short
        const char* said;
    };
    for (const Case& c : {Case{"missing", "data-002.ch2", 0, "The piece data-002.ch2 is missing."},
                          Case{"missing last", "data-004.ch2", 0, "The piece data-004.ch2 is missing."},
                          Case{"damaged", "data-003.ch2", 1, "The piece data-003.ch2 is damaged"},
                          Case{"damaged header", "data-001.ch2", 1, "The piece data-001.ch2 is damaged"},
                          Case{"short", "data-003.ch2", 2, "The piece data-003.ch2 holds 4 bytes, not 5"}}) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(setFolder);
        std::filesystem::create_directories(setFolder);
        const KitSet set = writeSet(setFolder, "data", PieceKind::NameImbedded, "x", patternBytes(16), 5);
        // 16 bytes plus the header, at 5 bytes per piece, must come to four pieces, which the
        // cases' piece names assume.
        ASSERT_EQ(set.pieces.size(), 4u);
        writeKit(setFolder, set);
        const std::string path = setFolder + "/" + c.piece;
        std::string bytes = readFile(path);
        if (c.how == 0)
            std::filesystem::remove(path);
        else if (c.how == 1)
            writeFile(path, (bytes[0] = char(bytes[0] ^ 0x55), bytes));
        else
            writeFile(path, bytes.substr(1));
        const ScriptRun run = join(set);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Nothing was joined"), std::string::npos) << run.output;
        std::set<std::string> expected = expectedNames(set);
        // A removed piece is not expected back, and nothing else may appear or go.
        if (c.how == 0)
            expected.erase(c.piece);
        EXPECT_EQ(namesIn(setFolder), expected) << run.output;
    }
}

TEST_P(ShellJoin, ExistingFileOfTheNameIsNotReplaced)
{
    const KitSet set = writeSet(setFolder, "data", PieceKind::Simple, "data.bin", "abcdefg", 3);
    writeKit(setFolder, set);
    // An existing file under the joined name must keep its contents.
    writeFile(setFolder + "/data.bin", "mine");
    ScriptRun run = join(set);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("data.bin already exists and is not replaced"), std::string::npos) << run.output;
    EXPECT_EQ(readFile(setFolder + "/data.bin"), "mine");
    EXPECT_EQ(namesIn(setFolder), expectedNames(set, {"data.bin"}));

    // A dangling link counts as taken too: writing through it would land elsewhere.
    std::filesystem::remove(setFolder + "/data.bin");
    // A dangling link under the joined name is refused too, and its target must not be created.
    std::filesystem::create_symlink(root / "elsewhere", setFolder + "/data.bin");
    run = join(set);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_FALSE(std::filesystem::exists(root / "elsewhere"));
}

TEST_P(ShellJoin, JoinsIntoTheNameOrFolderGivenAndFromAnotherFolder)
{
    const KitSet set = writeSet(setFolder, "data", PieceKind::NameImbedded, "data.bin", "abcdefg", 12);
    writeKit(setFolder, set);
    // One argument that is not a folder names the output, leading "-" and all.
    ScriptRun run = join(set, {"-other name"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(readFile(setFolder + "/-other name"), "abcdefg");

    std::filesystem::create_directories(root / "into");
    // A folder argument places the output there under the set's joined name, with nothing else
    // left beside it.
    run = join(set, {root / "into"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(readFile(root / "into/data.bin"), "abcdefg");
    EXPECT_EQ(namesIn(root / "into"), std::set<std::string>{"data.bin"});

    // Run by its path from elsewhere: it finds its pieces beside it.
    run = join(set, {}, root.str());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(readFile(setFolder + "/data.bin"), "abcdefg");
}

TEST_P(ShellJoin, WithoutADigestToolSizesAloneAreChecked)
{
    const KitSet set = writeSet(setFolder, "data", PieceKind::Simple, "data.bin", "abcdefg", 3);
    writeKit(setFolder, set);
    struct Case {
        std::vector<std::string> tools;
        const char* said;
    };
    // With no digest tool, only sizes are checked; with openssl on the PATH, it stands in for
    // sha256sum.
    for (const Case& c : {Case{{}, "checked by their sizes only"}, Case{{"openssl"}, "checksums with openssl"}}) {
        useTools(c.tools);
        std::filesystem::remove(setFolder + "/data.bin");
        ScriptRun run = join(set);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        EXPECT_EQ(readFile(setFolder + "/data.bin"), "abcdefg");
        // A piece cut short is still caught.
        std::filesystem::remove(setFolder + "/data.bin");
        // "abcdefg" in 3-byte pieces gives "abc", "def", "g", so "de" leaves piece 2 one byte
        // short.
        writeFile(setFolder + "/data-002.ch1", "de");
        run = join(set);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_FALSE(std::filesystem::exists(setFolder + "/data.bin"));
        // Restores piece 2 so the next case starts from an intact set.
        writeFile(setFolder + "/data-002.ch1", "def");
    }
    // openssl finds a piece of the right size with other bytes.
    writeFile(setFolder + "/data-002.ch1", "DEF");
    const ScriptRun run = join(set);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("The piece data-002.ch1 is damaged"), std::string::npos) << run.output;
}

// A join stopped by a signal removes what it wrote. The signal comes from
// the join's own cat, sent before it copies its piece, so the script is
// surely inside the join when it arrives.
TEST_P(ShellJoin, AJoinStoppedBySignalLeavesNothing)
{
    const KitSet set = writeSet(setFolder, "data", PieceKind::Simple, "data.bin", "abcdefg", 3);
    writeKit(setFolder, set);
    // Replaces cat with a script that sends TERM to its parent, the join script, and then runs the
    // real cat, so the signal arrives mid-join.
    fs::remove(fs::path(bin) / "cat");
    writeFile(bin + "/cat", "#!/usr/bin/dash\nkill -TERM $PPID\nexec " +
                                std::string(GetParam().busyboxTools ? "/usr/bin/busybox cat" : "/usr/bin/cat") +
                                " \"$@\"\n");
    // owner_all makes the replacement executable.
    fs::permissions(bin + "/cat", fs::perms::owner_all);
    const ScriptRun run = join(set);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Stopped: nothing was joined."), std::string::npos) << run.output;
    // After the stop, only the pieces and the kit remain.
    EXPECT_EQ(namesIn(setFolder), expectedNames(set));
}

// Names that a shell line would run: nothing in them may run, and the set
// still joins under them.
TEST_P(ShellJoin, HostileNamesRunNothing)
{
    const std::vector<std::string> payloads = {
        "-n $(touch canary1) `touch canary2` ; touch canary3",
        "' ; touch canary4 ; '",
        "--x${IFS}&& touch canary5 &",
    };
    for (const std::string& name : payloads) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(setFolder);
        std::filesystem::create_directories(setFolder);
        for (const PieceKind kind : {PieceKind::Simple, PieceKind::NameImbedded}) {
            // A different suffix per kind keeps the two joined files apart in one folder.
            const std::string joined = name + (kind == PieceKind::Simple ? ".1" : ".2");
            if (kind == PieceKind::NameImbedded && !canImbedName(joined))
                continue;
            ASSERT_NO_THROW(requireKitNames(name, kind, joined));
            // For NameImbedded, the first piece holds the whole header plus 5 bytes; the 13-byte
            // payload at 5 bytes per piece gives three Simple pieces.
            const std::size_t maxSize = kind == PieceKind::Simple ? 5 : makeNameHeader(joined).size() + 5;
            const KitSet set = writeSet(setFolder, name, kind, joined, "payload bytes", maxSize);
            writeKit(setFolder, set);
            const ScriptRun run = join(set);
            ASSERT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(readFile(setFolder + "/" + joined), "payload bytes");
            // A damaged piece is named as it is.
            writeFile(setFolder + "/" + set.pieces[1].name, std::string(std::size_t(set.pieces[1].size), 'X'));
            std::filesystem::remove(setFolder + "/" + joined);
            const ScriptRun refused = join(set);
            EXPECT_EQ(refused.status, 1);
            EXPECT_NE(refused.output.find("The piece " + set.pieces[1].name + " is damaged"), std::string::npos)
                << refused.output;
        }
        // No canary may appear in the set's folder or in root.
        for (const std::string& folder : {setFolder, root.str()})
            for (int i = 1; i <= 5; ++i)
                EXPECT_FALSE(std::filesystem::exists(folder + "/canary" + std::to_string(i))) << folder << " " << i;
    }
}

// Each test runs under dash and under busybox sh, and the label names each instance.
INSTANTIATE_TEST_SUITE_P(Shells, ShellJoin,
                         ::testing::Values(Shell{"dash", {"/usr/bin/dash"}, false},
                                           Shell{"busybox", {"/usr/bin/busybox", "sh"}, true}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace kestrix::testing
