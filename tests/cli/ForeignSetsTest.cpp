// SPDX-License-Identifier: GPL-3.0-or-later
// The command line on sets other tools made, made here by the real split,
// with check files made by the real md5sum and sha256sum or written from
// zlib's CRC32: join, verify and list recognise them as the join page
// does, and refuse what the page refuses.
#include "CliFixture.h"
#include "RunTool.h"

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// Computes zlib's CRC32 of the bytes, starting from the value crc32(0, Z_NULL, 0) gives, and
// prints it as eight upper-case hex digits, zero-padded. The SFV and .crc files below hold this
// form.
std::string crcHex(const std::string& bytes)
{
    const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()));
    char text[9];
    std::snprintf(text, sizeof text, "%08lX", crc);
    return text;
}

// Which check file writeCheck puts in "in": none, md5sum of each piece, sha256sum of the whole
// source, an SFV of the pieces' CRC32s, or a .crc of the whole.
enum class Check { None, Md5Pieces, Sha256Whole, SfvPieces, CrcWhole };

// Every test starts with a 25-byte source and an empty "in". Splitting it at 10 bytes always gives
// three pieces of 10, 10 and 5 bytes.
struct ForeignCli : CliTest {
    // The source, 25 bytes in pieces of 10; the pieces in "in".
    std::string source = path("movie.mkv");

    // Tests that loop over cases remove and remake "in" themselves, since SetUp runs only once per
    // test.
    void SetUp() override
    {
        writeFile(source, patternBytes(25, 7));
        fs::create_directory(path("in"));
    }

    // The pieces, split's names beside the piece names it made.
    std::vector<std::string> split(const std::vector<std::string>& options, const std::string& prefix)
    {
        // Size 10 is fixed and the caller's options go between it and the operands. For example,
        // "--numeric-suffixes=1 -a 3" with the prefix "movie.mkv." gives movie.mkv.001 to
        // movie.mkv.003.
        std::vector<std::string> args = {"split", "-b", "10"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(source);
        args.push_back(path("in/" + prefix));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros compile only in functions
        // returning void. The sorted listing of "in" is the piece list only while nothing else is
        // there, so this runs before writeCheck.
        EXPECT_EQ(runTool(args), 0);
        return entries("in");
    }

    // Pieces are bare names relative to "in". Check::None writes nothing, so the folder holds only
    // the pieces.
    void writeCheck(Check check, const std::vector<std::string>& pieces)
    {
        std::vector<std::string> args;
        switch (check) {
        case Check::None: return;
        case Check::Md5Pieces:
            args = {"md5sum"};
            args.insert(args.end(), pieces.begin(), pieces.end());
            // md5sum runs inside "in", so each of its lines names a piece by its bare name, as a
            // check file beside the set would.
            ASSERT_EQ(runTool(args, path("in"), path("in/movie.mkv.md5")), 0);
            return;
        case Check::Sha256Whole:
            // Run from the test folder, so its one line names "movie.mkv", the whole, and no
            // piece. A join can match it only when the output is given that name.
            ASSERT_EQ(runTool({"sha256sum", "movie.mkv"}, dir.str(), path("in/SHA256SUMS")), 0);
            return;
        case Check::SfvPieces: {
            // A leading ';' comment line and CRLF endings, then one "name CRC" line per piece.
            std::string text = "; made by the test\r\n";
            for (const std::string& piece : pieces)
                text += piece + " " + crcHex(readFile(path("in/" + piece))) + "\r\n";
            writeFile(path("in/movie.mkv.sfv"), text);
            return;
        }
        case Check::CrcWhole:
            // Names the whole file with its size of 25 and the CRC32 of the source bytes.
            writeFile(path("in/movie.mkv.crc"),
                      "filename=movie.mkv\r\nsize=25\r\ncrc32=" + crcHex(readFile(source)) + "\r\n");
            return;
        }
    }

    // XOR with 0x5a always changes the byte. The stream is opened for read and write without
    // truncation, so the file keeps its size and only that one byte differs.
    void flipByte(const std::string& file, std::streamoff at)
    {
        std::fstream piece(path(file), std::ios::in | std::ios::out | std::ios::binary);
        piece.seekg(at);
        const char byte = char(piece.get());
        piece.seekp(at);
        piece.put(char(byte ^ 0x5a));
    }
};

// `selected` is the piece handed to kestrix; it varies across cases to show that any piece finds
// the set. `checkFile` is the name the messages are expected to quote.
struct JoinCase {
    const char* what;
    std::vector<std::string> options;
    const char* prefix;
    const char* selected;
    Check check;
    const char* checkFile;
};

} // namespace

TEST_F(ForeignCli, JoinAndVerifyTakeEachFormAndEachCheckFile)
{
    const JoinCase cases[] = {
        {"numbered volumes", {"--numeric-suffixes=1", "-a", "3"}, "movie.mkv.", "movie.mkv.002", Check::None, ""},
        {"volumes, md5sum of the pieces",
         {"--numeric-suffixes=1", "-a", "3"},
         "movie.mkv.",
         "movie.mkv.003",
         Check::Md5Pieces,
         "movie.mkv.md5"},
        {"volumes, an SFV",
         {"--numeric-suffixes=1", "-a", "3"},
         "movie.mkv.",
         "movie.mkv.001",
         Check::SfvPieces,
         "movie.mkv.sfv"},
        {"volumes, a .crc of the whole",
         {"--numeric-suffixes=1", "-a", "3"},
         "movie.mkv.",
         "movie.mkv.002",
         Check::CrcWhole,
         "movie.mkv.crc"},
        {"plain split", {}, "x", "xab", Check::None, ""},
        {"plain split, md5sum of the pieces", {}, "x", "xac", Check::Md5Pieces, "movie.mkv.md5"},
        {"plain split, sha256sum of the whole", {}, "x", "xaa", Check::Sha256Whole, "SHA256SUMS"},
        {"split -x, an SFV", {"-x"}, "x", "x01", Check::SfvPieces, "movie.mkv.sfv"},
        {"split -d, a suffix", {"-d", "--additional-suffix=.part"}, "movie.mkv-", "movie.mkv-01.part", Check::None, ""},
    };
    // Each case starts from an empty "in" and "out", so one case's pieces or check file cannot
    // join into the next.
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(path("in"));
        fs::remove_all(path("out"));
        fs::create_directory(path("in"));
        fs::create_directory(path("out"));
        const std::vector<std::string> pieces = split(c.options, c.prefix);
        ASSERT_EQ(pieces.size(), 3u);
        writeCheck(c.check, pieces);
        // Snapshot taken so the test can check that neither join nor verify adds, removes or
        // renames anything beside the pieces.
        const std::vector<std::string> before = entries("in");

        // Under the source's name, which a check file of the whole names.
        const Outcome joined = kestrix({"join", "--unchecked", "in/" + std::string(c.selected), "-o", "out/movie.mkv"});
        ASSERT_EQ(joined.status, 0) << joined.err;
        EXPECT_EQ(joined.err, "");
        EXPECT_EQ(readFile(path("out/movie.mkv")), readFile(source));
        EXPECT_NE(joined.out.find("Joined 3 pieces into \"out/movie.mkv\""), std::string::npos) << joined.out;
        const std::string verified = "Checksums verified against \"" + std::string(c.checkFile) + "\".";
        // The "verified" sentence must appear exactly when the case wrote a check file.
        EXPECT_EQ(joined.out.find(verified) != std::string::npos, c.check != Check::None) << joined.out;

        // verify gets no -o, so only the pieces' names can tie a check file of the whole to the
        // set.
        const Outcome verify = kestrix({"verify", "in/" + std::string(c.selected)});
        if (c.check == Check::None) {
            EXPECT_TRUE(failsWith(verify, 1, "no check file of the set"));
        } else if (c.check == Check::Sha256Whole && std::string(c.prefix) == "x") {
            // Without -o nothing names the joined file, so a list of its
            // digest alone is not told as the set's.
            EXPECT_TRUE(failsWith(verify, 1, "\"SHA256SUMS\" was ignored: it names none of the set's pieces"));
        } else {
            EXPECT_EQ(verify.status, 0) << verify.err;
            EXPECT_NE(verify.out.find("match"), std::string::npos) << verify.out;
            EXPECT_NE(verify.out.find("\"" + std::string(c.checkFile) + "\""), std::string::npos) << verify.out;
        }
        // Neither command left a staging file or moved a piece.
        EXPECT_EQ(entries("in"), before);
    }
}

TEST_F(ForeignCli, ADamagedPieceFailsJoinAndVerifyAndLeavesNothing)
{
    const struct {
        Check check;
        const char* joinSays;
        const char* verifySays;
    } cases[] = {
        {Check::Md5Pieces, "These pieces do not match the check file \"movie.mkv.md5\"",
         "Damaged, or changed after the check file was made: \"movie.mkv.002\""},
        {Check::SfvPieces, "These pieces do not match the check file \"movie.mkv.sfv\"",
         "Damaged, or changed after the check file was made: \"movie.mkv.002\""},
        {Check::Sha256Whole, "does not match the SHA-256 of \"movie.mkv\" in \"SHA256SUMS\"",
         "the pieces do not match the SHA-256 of \"movie.mkv\""},
        {Check::CrcWhole, "does not match the CRC32 of \"movie.mkv\" in \"movie.mkv.crc\"",
         "the pieces do not match the CRC32 of \"movie.mkv\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.joinSays);
        fs::remove_all(path("in"));
        fs::create_directory(path("in"));
        const std::vector<std::string> pieces = split({"--numeric-suffixes=1", "-a", "3"}, "movie.mkv.");
        writeCheck(c.check, pieces);
        // Offset 4 of the second piece is byte 14 of the source, so every check kind sees a
        // mismatch.
        flipByte("in/movie.mkv.002", 4);
        const std::vector<std::string> before = entries("in");

        // Without --unchecked the join must stop at the mismatch.
        const Outcome joined = kestrix({"join", "in/movie.mkv.001", "-o", "joined.mkv"});
        EXPECT_TRUE(failsWith(joined, 1, c.joinSays));
        // Per-piece lists can name the damaged piece alone; a digest of the whole cannot tell
        // which piece is bad.
        if (c.check == Check::Md5Pieces || c.check == Check::SfvPieces) {
            EXPECT_NE(joined.err.find("\"movie.mkv.002\""), std::string::npos) << joined.err;
            EXPECT_EQ(joined.err.find("\"movie.mkv.001\""), std::string::npos) << joined.err;
        }
        // The third piece is given, so the set is still found from a piece other than the damaged
        // one.
        EXPECT_TRUE(failsWith(kestrix({"verify", "in/movie.mkv.003"}), 1, c.verifySays));
        EXPECT_EQ(entries("in"), before);
        EXPECT_FALSE(fs::exists(path("joined.mkv")));
        // No hidden staging file is left beside the output either.
        EXPECT_EQ(entries(), (std::vector<std::string>{"in", "movie.mkv"}));
    }
}

TEST_F(ForeignCli, ListShowsTheFormTheCheckFileAndTheJoin)
{
    const std::vector<std::string> pieces = split({"--numeric-suffixes=1", "-a", "3"}, "movie.mkv.");
    writeCheck(Check::SfvPieces, pieces);
    const Outcome listed = kestrix({"list", "in/movie.mkv.002"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // The 5-byte last piece is right-aligned under the 10s. The proposed output drops the numeric
    // suffix, giving "in/movie.mkv".
    EXPECT_EQ(listed.out,
              "Set:        in/movie.mkv.???\n"
              "Kind:       Numbered volumes (.001)\n"
              "Listed:     3 files\n"
              "  movie.mkv.001  10\n"
              "  movie.mkv.002  10\n"
              "  movie.mkv.003   5\n"
              "Checksums:  movie.mkv.sfv (CRC32 of every piece)\n"
              "Recovery:   none\n"
              "Output:     \"in/movie.mkv\"\n"
              "Join:       3 pieces, 25 bytes, verified against \"movie.mkv.sfv\"\n");

    // A gap is refused by name, as the join would refuse it.
    fs::remove(path("in/movie.mkv.002"));
    // list still exits 0 on a gap; the refusal shows only in its Join line.
    const Outcome gap = kestrix({"list", "in/movie.mkv.001"});
    ASSERT_EQ(gap.status, 0) << gap.err;
    EXPECT_NE(gap.out.find("Join:       refused. The piece \"movie.mkv.002\" is missing"), std::string::npos)
        << gap.out;
}

TEST_F(ForeignCli, TheProposedNameIsTheDefaultOutputAndSplitsPrefixIsNone)
{
    split({"--numeric-suffixes=1", "-a", "3"}, "movie.mkv.");
    // With no -o, the output is the proposed name beside the pieces.
    const Outcome joined = kestrix({"join", "--unchecked", "in/movie.mkv.003", "-q"});
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(readFile(path("in/movie.mkv")), readFile(source));
    // It exists now: replaced only with -f.
    EXPECT_TRUE(failsWith(kestrix({"join", "in/movie.mkv.001"}), 1, "Give -f to replace it"));
    EXPECT_EQ(kestrix({"join", "--unchecked", "in/movie.mkv.001", "-f", "-q"}).status, 0);

    fs::remove_all(path("in"));
    fs::create_directory(path("in"));
    split({}, "x");
    // Status 2, a usage error: "xaa" yields no output name, so -o is required.
    EXPECT_TRUE(failsWith(kestrix({"join", "in/xaa"}), 2, "the pieces' names give no name for the joined file."));
    // The refused join wrote nothing into the folder.
    EXPECT_EQ(entries("in"), (std::vector<std::string>{"xaa", "xab", "xac"}));
}

TEST_F(ForeignCli, ArchiveVolumesAndUnusableCheckFilesAreSaid)
{
    // Each name looks like an archive's volume. The content is irrelevant, since each command must
    // refuse by the name alone.
    for (const char* volume : {"movie.part1.rar", "old.r00", "site.z01"}) {
        writeFile(path(volume), "not a raw split");
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"join", volume, "-o", "out"}, std::vector<std::string>{"verify", volume},
              std::vector<std::string>{"list", volume}}) {
            const Outcome outcome = kestrix(args);
            // The message says it is an archive and points to an archiver.
            EXPECT_TRUE(failsWith(outcome, 1, "archive")) << args[0] << " " << volume;
            EXPECT_NE(outcome.err.find("archiver"), std::string::npos) << outcome.err;
        }
        // The refused join did not create the output "out".
        EXPECT_FALSE(fs::exists(path("out")));
    }

    // A malformed check file never blocks a join: it is said, and the join goes on unchecked.
    split({"--numeric-suffixes=1", "-a", "3"}, "movie.mkv.");
    writeFile(path("in/movie.mkv.md5"), "not a checksum line\n");
    const Outcome joined = kestrix({"join", "--unchecked", "in/movie.mkv.001", "-o", "joined.mkv"});
    ASSERT_EQ(joined.status, 0) << joined.err;
    // The warning goes to stderr while the status stays 0.
    EXPECT_NE(joined.err.find("The check file \"movie.mkv.md5\" was ignored: its line 1"), std::string::npos)
        << joined.err;
    EXPECT_EQ(joined.out.find("Checksums verified"), std::string::npos) << joined.out;
    EXPECT_EQ(readFile(path("joined.mkv")), readFile(source));
}
