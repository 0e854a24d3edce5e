// SPDX-License-Identifier: GPL-3.0-or-later
// Sets other tools made, made here by the real split: recognised from any
// of their pieces, listed in counter order, joined byte for byte; refused,
// before anything is written, where a piece is missing, stray, short or too
// long; checked against the check files those tools write, made by the real
// md5sum, sha1sum, sha256sum and sha512sum, or written from zlib's CRC32.
#include "CheckFiles.h"
#include "ChopFile.h"
#include "Errors.h"
#include "Files.h"
#include "SetCheck.h"
#include "JoinPieces.h"
#include "PieceFolders.h"
#include "RecognisedSet.h"
#include "RunTool.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// Plain substring test, used to look for fragments of refusal and report texts rather than match
// whole messages.
bool mentions(const std::string& text, const std::string& what)
{
    return text.find(what) != std::string::npos;
}

// Gives the 8-digit upper-case hex CRC32 that SFV and .crc lines carry, e.g. a CRC of 0x1A2B comes
// out as "00001A2B".
std::string crcHex(const std::string& bytes)
{
    // crc32(0, Z_NULL, 0) gives zlib's starting value, so the result is the standard CRC32 of the
    // whole string in one pass.
    const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()));
    // Eight hex digits plus the terminating null.
    char text[9];
    std::snprintf(text, sizeof text, "%08lX", crc);
    return text;
}

// Reuses PieceFolders' dir, in and out. The source is written to dir, not in, so listing the
// pieces' folder never sees the whole file.
struct ForeignFixture : PieceFolders {
    // The source lies apart from the pieces, under the name the set proposes.
    std::string source = dir / "movie.mkv";

    // Splits `size` bytes with split's `options` into "in" as PREFIX....
    void split(std::size_t size, std::int64_t maxSize, const std::vector<std::string>& options,
               const std::string& prefix = "movie.mkv.")
    {
        // The second argument is the size itself, so each size gives its own byte pattern.
        writeFile(source, patternBytes(size, std::uint32_t(size)));
        // Options go before the operands because split takes the input file and then the output
        // prefix as its last two arguments.
        std::vector<std::string> args = {"split", "-b", std::to_string(maxSize)};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(source);
        args.push_back(in + "/" + prefix);
        // A failed ASSERT here ends only this helper; gtest still marks the test failed.
        ASSERT_EQ(runTool(args), 0);
    }
    // The usual fixture: movie.mkv.001 ... as `split --numeric-suffixes=1 -a 3` makes them.
    void volumes(std::size_t size = 25, std::int64_t maxSize = 10)
    {
        // With the defaults, 25 bytes at 10 per piece give movie.mkv.001 and .002 of 10 bytes and
        // .003 of 5.
        split(size, maxSize, {"--numeric-suffixes=1", "-a", "3"});
    }

    // Keeps only names starting "movie.mkv.0", so check files such as movie.mkv.md5 and strays
    // such as movie.mkv.1 are left out. Sorting puts the pieces in counter order for the lines the
    // tools write.
    std::vector<std::string> piecesIn() const
    {
        std::vector<std::string> names;
        for (const std::string& name : folderEntryNames(in))
            if (name.starts_with("movie.mkv.0"))
                names.push_back(name);
        std::sort(names.begin(), names.end());
        return names;
    }

    // Recognises the set from the selected piece's path and builds a join request of the set's own
    // kind. An empty folder means the fixture's out folder.
    JoinRequest request(const std::string& selected, const std::string& name = "movie.mkv",
                        const std::string& folder = std::string()) const
    {
        const RecognisedSet set = recogniseSet(in + "/" + selected);
        return joinRequestFor(set, set.kind, folder.empty() ? out : folder, name);
    }

    // Empties out between cases, so each later "out is empty" check speaks only for the current
    // case.
    void clearOut() const
    {
        for (const auto& entry : fs::directory_iterator(out))
            fs::remove_all(entry.path());
    }
};

} // namespace

// Each case runs the real split with one suffix style. Every selected piece must yield the same
// set, and the join must rebuild the source exactly.
TEST_F(ForeignFixture, EachFormJoinsByteForByteFromAnyOfItsPieces)
{
    // The expected counts follow split's naming. 660 one-byte pieces use xaa to xyz (650), then
    // widen to xzaaa, so xzaab is the 652nd. -d with 95 pieces gives x00 to x89 (90), then x9000
    // to x9004. -x with 300 pieces gives x00 to xef (240), then xf000 to xf03b (60). Hex suffixes
    // from 1 over 40 pieces end at disk.028.
    struct Case {
        std::vector<std::string> options;
        const char* prefix;
        std::size_t size;
        std::int64_t maxSize;
        std::vector<const char*> selected;
        SetForm form;
        const char* kind;
        const char* proposed;
        std::size_t pieces;
    } cases[] = {
        {{"--numeric-suffixes=1", "-a", "3"},
         "movie.mkv.",
         25,
         10,
         {"movie.mkv.001", "movie.mkv.002", "movie.mkv.003"},
         SetForm::NumberedVolumes,
         "Numbered volumes (.001)",
         "movie.mkv",
         3},
        {{"-d", "-a", "3"},
         "backup.7z.",
         30,
         10,
         {"backup.7z.000", "backup.7z.002"},
         SetForm::NumberedVolumes,
         "Numbered volumes (.000)",
         "backup.7z",
         3},
        {{"--numeric-suffixes=1", "-a", "4"},
         "disk.img.",
         21,
         7,
         {"disk.img.0002"},
         SetForm::NumberedVolumes,
         "Numbered volumes (.0001)",
         "disk.img",
         3},
        {{}, "x", 25, 10, {"xaa", "xab", "xac"}, SetForm::SplitPieces, "split pieces (xaa)", "", 3},
        {{}, "x", 660, 1, {"xaa", "xyz", "xzaab"}, SetForm::SplitPieces, "split pieces (xaa)", "", 660},
        {{"-a", "3"}, "notes_", 25, 10, {"notes_aab"}, SetForm::SplitPieces, "split pieces (notes_aaa)", "notes", 3},
        {{"-d"}, "x", 95, 1, {"x00", "x89", "x9000", "x9004"}, SetForm::SplitPieces, "split pieces (x00)", "", 95},
        {{"--numeric-suffixes=1", "-a", "3"},
         "x",
         25,
         10,
         {"x002"},
         SetForm::SplitPieces,
         "split pieces (x001)",
         "",
         3},
        {{"--additional-suffix=.part"},
         "data.",
         25,
         10,
         {"data.aa.part", "data.ac.part"},
         SetForm::SplitPieces,
         "split pieces (data.aa.part)",
         "data",
         3},
        {{"-d", "--additional-suffix=.csv"},
         "log-",
         40,
         10,
         {"log-01.csv"},
         SetForm::SplitPieces,
         "split pieces (log-00.csv)",
         "log",
         4},
        {{"-x"},
         "x",
         300,
         1,
         {"x00", "x0a", "xef", "xf000", "xf03b"},
         SetForm::SplitPieces,
         "split pieces (x00)",
         "",
         300},
        {{"--hex-suffixes=1", "-a", "3"},
         "disk.",
         40,
         1,
         {"disk.001", "disk.00f", "disk.028"},
         SetForm::SplitPieces,
         "split pieces (disk.001)",
         "disk",
         40},
    };
    // Each case starts from an empty pieces folder. Only files are created here, so remove is
    // enough.
    for (const Case& c : cases) {
        for (const auto& entry : fs::directory_iterator(in))
            fs::remove(entry.path());
        split(c.size, c.maxSize, c.options, c.prefix);
        for (const char* selected : c.selected) {
            SCOPED_TRACE(selected);
            // Each selection joins to the same name "joined", so the earlier result must go first.
            clearOut();
            const RecognisedSet set = recogniseSet(in + "/" + selected);
            EXPECT_EQ(set.form(), c.form);
            EXPECT_EQ(set.kindText, c.kind);
            EXPECT_EQ(set.proposedName, c.proposed);
            // Whatever the form, the proposed output folder is the pieces' own folder, with a
            // trailing slash.
            EXPECT_EQ(set.outputFolder(), in + "/");
            ASSERT_EQ(set.listing.entries.size(), c.pieces);
            // Counters run 1 to n whatever the first suffix is (.000, .0001, aa, 00 or 001). The
            // first piece always has counter 1.
            for (std::size_t i = 0; i < c.pieces; ++i)
                ASSERT_EQ(set.listing.entries[i].counter, std::int64_t(i + 1)) << set.listing.entries[i].name;
            // Joins under a fixed name, because some cases propose an empty name (prefix "x").
            const JoinResult joined = joinPieces(joinRequestFor(set, set.kind, out, "joined"));
            EXPECT_EQ(joined.rowsRead, c.pieces);
            EXPECT_EQ(joined.rowsLeftUnread, 0u);
            // No check file lies beside these pieces, so nothing can be verified.
            EXPECT_FALSE(joined.checksumsVerified);
            EXPECT_EQ(readFile(out + "/joined"), readFile(source));
        }
    }
}

// Builds 999 one-byte volumes .001 to .999, then adds .1000 to .1002 by hand. The set must reach
// past the three-digit padding and keep counter order rather than name order.
TEST_F(ForeignFixture, NumberedVolumesPastTheirPaddingJoinInCounterOrder)
{
    // split stops at .999; other splitters go on with .1000.
    split(999, 1, {"--numeric-suffixes=1", "-a", "3"});
    std::string whole = readFile(source);
    // extra[3] is each name's last digit, so the added pieces hold the bytes '0', '1' and '2'. The
    // expected whole file grows in the same order.
    for (const char* extra : {"1000", "1001", "1002"}) {
        writeFile(in + "/movie.mkv." + extra, std::string(1, extra[3]));
        whole += extra[3];
    }
    // Selecting one of the wider names must still find the set that starts at .001.
    const RecognisedSet set = recogniseSet(in + "/movie.mkv.1001");
    EXPECT_EQ(set.kindText, "Numbered volumes (.001)");
    // 999 split volumes plus 3 added ones make 1002. Index 999 is counter 1000, i.e. .1000.
    ASSERT_EQ(set.listing.entries.size(), 1002u);
    EXPECT_EQ(set.listing.entries[999].name, "movie.mkv.1000");
    EXPECT_EQ(joinPieces(joinRequestFor(set, set.kind, out, "movie.mkv")).rowsRead, 1002u);
    EXPECT_EQ(readFile(out + "/movie.mkv"), whole);
}

// Each case damages a set in one way. The join must be refused with a message naming the culprit,
// and the out folder must stay empty.
TEST_F(ForeignFixture, GapsStraysAndDamagedSetsAreRefusedByNameBeforeAnythingIsWritten)
{
    // what labels the trace, make builds the folder, selected is the piece recognised, and named
    // lists fragments the refusal must contain.
    struct Case {
        const char* what;
        std::function<void(ForeignFixture&)> make;
        const char* selected;
        std::vector<const char*> named;
    } cases[] = {
        {"a middle volume missing",
         [](ForeignFixture& f) {
             // 35 bytes give .001 to .004 (10, 10, 10, 5). Removing .002 leaves a gap in the
             // middle.
             f.volumes(35);
             fs::remove(f.in + "/movie.mkv.002");
         },
         "movie.mkv.001",
         {"\"movie.mkv.002\"", "missing"}},
        {"the first volume missing",
         [](ForeignFixture& f) {
             // Selecting .003 must still notice that the set's first volume is gone.
             f.volumes(35);
             fs::remove(f.in + "/movie.mkv.001");
         },
         "movie.mkv.003",
         {"\"movie.mkv.001\"", "missing"}},
        {"a split piece missing",
         [](ForeignFixture& f) {
             // 45 bytes at 10 give xaa to xae, so removing xac leaves pieces on both sides of the
             // gap.
             f.split(45, 10, {}, "x");
             fs::remove(f.in + "/xac");
         },
         "xaa",
         {"\"xac\"", "missing"}},
        {"a stray after full volumes",
         [](ForeignFixture& f) {
             // 30 bytes give three full 10-byte volumes. The four-digit .0004 follows them but is
             // not one of this set's pieces.
             f.volumes(30);
             writeFile(f.in + "/movie.mkv.0004", "stray");
         },
         "movie.mkv.001",
         {"\"movie.mkv.0004\"", "not one of its numbered pieces"}},
        {"a folder named like a volume",
         [](ForeignFixture& f) {
             f.volumes(30);
             // A directory carries the next volume's name. The expected fragment names it but
             // gives no reason text.
             fs::create_directory(f.in + "/movie.mkv.004");
         },
         "movie.mkv.002",
         {"\"movie.mkv.004\""}},
        {"a short middle volume",
         [](ForeignFixture& f) {
             f.volumes(35);
             // A 3-byte .002 with .003 after it means bytes are missing in the middle.
             fs::resize_file(f.in + "/movie.mkv.002", 3);
         },
         "movie.mkv.001",
         {"\"movie.mkv.002\" (3 bytes) is shorter than the first", "\"movie.mkv.003\" follows it"}},
        {"a short middle split piece",
         [](ForeignFixture& f) {
             // 35 bytes with -d give x00 to x03. x01 loses one byte, to 9.
             f.split(35, 10, {"-d"}, "x");
             fs::resize_file(f.in + "/x01", 9);
         },
         "x00",
         {"\"x01\" (9 bytes) is shorter than the first"}},
        {"a volume larger than the first",
         [](ForeignFixture& f) {
             f.volumes(25);
             // 11 bytes, one more than the first volume's 10.
             writeFile(f.in + "/movie.mkv.002", "01234567890");
         },
         "movie.mkv.001",
         {"\"movie.mkv.002\"", "larger than the first"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all, because one case leaves a directory in the pieces' folder.
        for (const auto& entry : fs::directory_iterator(in))
            fs::remove_all(entry.path());
        c.make(*this);
        // The refusal is expected from the join itself, before any output appears.
        const std::string message = refusalOf([&] { joinPieces(request(c.selected)); });
        for (const char* named : c.named)
            EXPECT_TRUE(mentions(message, named)) << message;
        EXPECT_TRUE(folderEntryNames(out).empty());
    }
}

// Naming the output after a piece in the pieces' folder must be refused, leaving that piece's
// bytes unchanged.
TEST_F(ForeignFixture, TheJoinedFileIsNeverOneOfThePieces)
{
    volumes(25);
    const std::string before = readFile(in + "/movie.mkv.002");
    JoinRequest onPiece = request("movie.mkv.001", "movie.mkv.002", in);
    // Consent to replace everything still does not let the join overwrite a piece.
    onPiece.agreed = Consent::toAll();
    EXPECT_TRUE(mentions(refusalOf([&] { joinPieces(onPiece); }), "would replace the piece \"movie.mkv.002\""));
    EXPECT_EQ(readFile(in + "/movie.mkv.002"), before);
}

// .003 holds 5 bytes and ends the set, so movie.mkv.1 after it is counted as unread and not
// appended.
TEST_F(ForeignFixture, StraysAfterAShortLastPieceAreNotedNotJoined)
{
    volumes(25);
    writeFile(in + "/movie.mkv.1", "stray");
    const JoinResult joined = joinPieces(request("movie.mkv.001"));
    EXPECT_EQ(joined.rowsRead, 3u);
    EXPECT_EQ(joined.rowsLeftUnread, 1u);
    EXPECT_EQ(joined.lastPieceRead, "movie.mkv.003");
    EXPECT_EQ(readFile(out + "/movie.mkv"), readFile(source));
}

// Our rule is tried first. It decides the set only when it lists more than the selected file, or
// when the selected file is itself one of our pieces.
TEST_F(ForeignFixture, OurOwnSetRuleComesFirstForOurPiecesWhenItFindsMoreThanTheSelectedOne)
{
    struct Case {
        // Each name is written with the given bytes into an emptied pieces folder.
        std::vector<std::pair<std::string, std::string>> files;
        const char* selected;
        SetForm form;
        const char* kind;
        std::size_t listed;
    } cases[] = {
        {{{"data-001.ch1", "0123"}, {"data-002.ch1", "45"}}, "data-001.ch1", SetForm::Own, "Simple Files", 2},
        {{{"data-001.ch1", "0123"}}, "data-001.ch1", SetForm::Own, "Simple Files", 1},
        // split -d -a 3 FILE x-: our rule lists it (and x-000 is no piece of ours).
        {{{"x-000", "0123"}, {"x-001", "4567"}, {"x-002", "89"}}, "x-001", SetForm::Own, "Simple Files", 3},
        // x-000 is none of our pieces: split's set, from x-000.
        {{{"x-000", "0123"}, {"x-001", "4567"}, {"x-002", "89"}},
         "x-000",
         SetForm::SplitPieces,
         "split pieces (x-000)",
         3},
        // Our rule lists log-00.csv ..., none of them a piece of ours.
        {{{"log-00.csv", "0123"}, {"log-01.csv", "4567"}},
         "log-01.csv",
         SetForm::SplitPieces,
         "split pieces (log-00.csv)",
         2},
        // The hyphen's listing does not hold the selected volume itself.
        {{{"my-movie.mkv.001", "0123"}, {"my-movie.mkv.002", "45"}},
         "my-movie.mkv.001",
         SetForm::NumberedVolumes,
         "Numbered volumes (.001)",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        for (const auto& entry : fs::directory_iterator(in))
            fs::remove(entry.path());
        for (const auto& [name, bytes] : c.files)
            writeFile(in + "/" + name, bytes);
        const RecognisedSet set = recogniseSet(in + "/" + c.selected);
        EXPECT_EQ(set.form(), c.form);
        EXPECT_EQ(set.kindText, c.kind);
        // The listing's size shows which rule built it. For example, split's rule lists x-000 to
        // x-002 as 3 pieces.
        EXPECT_EQ(set.listing.entries.size(), c.listed);
    }
}

// Rar part volumes and zip spans are recognised but listed empty. Building a join request for them
// is refused with a message mentioning an archiver.
TEST_F(ForeignFixture, ArchiveVolumesListNothingAndCannotBeJoined)
{
    for (const char* name : {"movie.part1.rar", "movie.part2.rar", "site.z01", "site.zip"})
        writeFile(in + "/" + name, "volume");
    for (const char* selected : {"movie.part2.rar", "site.z01"}) {
        SCOPED_TRACE(selected);
        const RecognisedSet set = recogniseSet(in + "/" + selected);
        EXPECT_EQ(set.form(), SetForm::ArchiveVolume);
        EXPECT_TRUE(set.listing.entries.empty());
        // The refusal comes from joinRequestFor itself, so no join is ever attempted.
        EXPECT_TRUE(mentions(refusalOf([&] { joinRequestFor(set, set.kind, out, "x"); }), "archiver"));
    }
}

namespace {

// A check file of one tool's kind, made beside the pieces.
struct CheckKind {
    const char* what;
    const char* file; // its name in the pieces' folder
    bool perPiece; // it has a line for each piece
    const char* algorithm; // as messages name it
    std::function<void(ForeignFixture&)> make;
};

// Lines of `tool` over the pieces (and "movie.mkv" when `whole`), as the tool writes them.
std::function<void(ForeignFixture&)> sums(std::vector<std::string> tool, const char* file, bool pieces, bool whole)
{
    return [=](ForeignFixture& f) {
        std::string text;
        if (pieces) {
            std::vector<std::string> args = tool;
            for (const std::string& name : f.piecesIn())
                args.push_back(name);
            // The tool's output goes to dir, outside the pieces' folder, so the temporary file is
            // never taken for a piece or a check file.
            ASSERT_EQ(runTool(args, f.in, f.dir / "pieces.lines"), 0);
            text += readFile(f.dir / "pieces.lines");
        }
        if (whole) {
            std::vector<std::string> args = tool;
            args.push_back("movie.mkv");
            ASSERT_EQ(runTool(args, f.dir.str(), f.dir / "whole.lines"), 0);
            text += readFile(f.dir / "whole.lines");
        }
        // Piece lines come first, then the whole-file line, all in the one check file named file.
        writeFile(f.in + "/" + file, text);
    };
}

// Eight forms in all. SFV is written by hand with a comment and CRLF ends. The .crc holds the
// whole file's name, size and CRC32. md5sum comes plain and with -b's binary marker. sha256sum
// comes with --tag's tagged lines. SHA256SUMS is a name not derived from the set. The sha512 file
// holds only the whole file.
std::vector<CheckKind> checkKinds()
{
    return {
        {"SFV", "movie.mkv.sfv", true, "CRC32",
         [](ForeignFixture& f) {
             std::string text = "; made by the test from zlib's CRC32\r\n";
             for (const std::string& name : f.piecesIn())
                 text += name + " " + crcHex(readFile(f.in + "/" + name)) + "\r\n";
             writeFile(f.in + "/movie.mkv.sfv", text);
         }},
        {"Total Commander .crc", "movie.mkv.crc", false, "CRC32",
         [](ForeignFixture& f) {
             const std::string whole = readFile(f.source);
             writeFile(f.in + "/movie.mkv.crc", "filename=movie.mkv\r\nsize=" + std::to_string(whole.size()) +
                                                    "\r\ncrc32=" + crcHex(whole) + "\r\n");
         }},
        {"md5sum", "movie.mkv.md5", true, "MD5", sums({"md5sum"}, "movie.mkv.md5", true, false)},
        {"md5sum -b", "movie.mkv.md5", true, "MD5", sums({"md5sum", "-b"}, "movie.mkv.md5", true, false)},
        {"sha1sum with the whole file", "movie.mkv.sha1", true, "SHA-1",
         sums({"sha1sum"}, "movie.mkv.sha1", true, true)},
        {"sha256sum --tag", "movie.mkv.sha256", true, "SHA-256",
         sums({"sha256sum", "--tag"}, "movie.mkv.sha256", true, true)},
        {"SHA256SUMS", "SHA256SUMS", true, "SHA-256", sums({"sha256sum"}, "SHA256SUMS", true, false)},
        {"sha512sum of the whole file", "movie.mkv.sha512", false, "SHA-512",
         sums({"sha512sum"}, "movie.mkv.sha512", false, true)},
    };
}

} // namespace

// For every check-file form: a clean set verifies and joins. Then one piece is changed without
// changing its length, and the join must be refused before anything is kept.
TEST_F(ForeignFixture, EveryKindOfCheckFileVerifiesTheJoinAndNamesADamagedPiece)
{
    for (const CheckKind& kind : checkKinds()) {
        SCOPED_TRACE(kind.what);
        for (const auto& entry : fs::directory_iterator(in))
            fs::remove(entry.path());
        clearOut();
        // 35 bytes give four volumes, so .002 is a middle piece.
        volumes(35);
        kind.make(*this);

        // Selecting a middle volume must still find the check file named for the set.
        const RecognisedSet set = recogniseSet(in + "/movie.mkv.002");
        EXPECT_EQ(set.checkFilePath(), in + "/" + kind.file);
        EXPECT_EQ(set.checkIgnored, "");
        const JoinResult joined = joinPieces(joinRequestFor(set, set.kind, out, set.proposedName));
        EXPECT_TRUE(joined.checksumsVerified);
        EXPECT_EQ(joined.checksumFile, in + "/" + kind.file);
        EXPECT_EQ(readFile(out + "/movie.mkv"), readFile(source));
        const CheckSearch search = searchSetCheck(set);
        ASSERT_TRUE(search.check);
        // These files were made by outside tools, so the check found is not one of ours.
        EXPECT_FALSE(search.check->ours());
        EXPECT_TRUE(verifySet(set.listing, *search.check).allMatch());
        clearOut();

        // One byte changed, the size kept.
        std::string piece = readFile(in + "/movie.mkv.002");
        // XOR with 0x20 flips one bit of byte 4, so only a checksum, not a size rule, can catch
        // it.
        piece[4] = char(piece[4] ^ 0x20);
        writeFile(in + "/movie.mkv.002", piece);
        const std::string message = refusalOf([&] { joinPieces(request("movie.mkv.001")); });
        // Per-piece files name the damaged piece on its own line, separated by \r. Whole-file-only
        // files can only say the joined result's checksum differs.
        if (kind.perPiece)
            EXPECT_TRUE(mentions(message, "do not match the check file \"" + std::string(kind.file) +
                                              "\"; they are damaged, or were changed after it was made:\r"
                                              "\"movie.mkv.002\"\r\r"))
                << message;
        else
            EXPECT_TRUE(mentions(message, "does not match the " + std::string(kind.algorithm) +
                                              " of \"movie.mkv\" in \"" + kind.file + "\""))
                << message;
        // The untouched first volume must not be blamed.
        EXPECT_FALSE(mentions(message, "movie.mkv.001")) << message;
        EXPECT_TRUE(folderEntryNames(out).empty()) << "the joined file that failed was kept";

        const SetVerification verification = verifySet(set.listing, *search.check);
        EXPECT_FALSE(verification.allMatch());
        if (kind.perPiece) {
            EXPECT_EQ(verification.damaged, std::vector<std::string>{"movie.mkv.002"});
            // Three of the four pieces still match their lines.
            EXPECT_EQ(verification.matching.size(), 3u);
        } else {
            // A whole-file-only check compares the joined result, so the whole is checked and
            // fails.
            EXPECT_TRUE(verification.wholeChecked);
            EXPECT_FALSE(verification.wholeMatches);
        }
        EXPECT_TRUE(mentions(verification.report, "do not"));
    }
}

// The check file is read once, when the set is listed: what the page showed
// is what the join checks against, whatever lies there by the join.
TEST_F(ForeignFixture, TheJoinChecksAgainstTheCheckFileTheListingRead)
{
    // Two sets, one foreign and one of ours. After listing, the check file is first replaced with
    // junk and then deleted. The join must keep using what the listing read.
    struct Case {
        const char* what;
        std::function<void(ForeignFixture&)> make;
        const char* selected;
        const char* checkFile;
        const char* damaged;
    } cases[] = {
        {"numbered volumes and md5sum",
         [](ForeignFixture& f) {
             f.volumes(35);
             // md5sum is run over all four volumes and its output saved as movie.mkv.md5 among
             // them.
             ASSERT_EQ(runTool({"md5sum", "movie.mkv.001", "movie.mkv.002", "movie.mkv.003", "movie.mkv.004"}, f.in,
                               f.in + "/movie.mkv.md5"),
                       0);
         },
         "movie.mkv.002", "movie.mkv.md5", "movie.mkv.002"},
        {"our own set and its checksums",
         [](ForeignFixture& f) {
             // 35 pattern bytes chopped at 10 give four pieces, movie-001.ch1 to movie-004.ch1.
             // writeChecksums adds the movie.ch1.sha256 that the case expects.
             writeFile(f.source, patternBytes(35, 3));
             ChopRequest chop;
             chop.sourcePath = f.source;
             chop.destinationFolder = f.in;
             chop.base = "movie";
             chop.maxSize = 10;
             chop.writeChecksums = true;
             chopFile(chop);
         },
         "movie-001.ch1", "movie.ch1.sha256", "movie-003.ch1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(in))
            fs::remove(entry.path());
        c.make(*this);
        const std::string checkFile = in + "/" + c.checkFile;
        const RecognisedSet set = recogniseSet(in + "/" + c.selected);
        ASSERT_EQ(set.checkFilePath(), checkFile);

        // Unusable by the join: it is not read again.
        writeFile(checkFile, "no longer a check file\n");
        clearOut();
        const JoinResult joined = joinPieces(joinRequestFor(set, set.kind, out, "joined"));
        EXPECT_TRUE(joined.checksumsVerified);
        EXPECT_EQ(joined.checksumFile, checkFile);
        EXPECT_EQ(readFile(out + "/joined"), readFile(source));

        // Gone by the join, it still tells a piece damaged since.
        fs::remove(checkFile);
        clearOut();
        std::string piece = readFile(in + "/" + c.damaged);
        // XOR with 0x01 flips one bit of byte 2, keeping the size.
        piece[2] = char(piece[2] ^ 0x01);
        writeFile(in + "/" + c.damaged, piece);
        const std::string message = refusalOf([&] { joinPieces(joinRequestFor(set, set.kind, out, "joined")); });
        EXPECT_TRUE(mentions(message, "\"" + std::string(c.damaged) + "\"")) << message;
        EXPECT_TRUE(folderEntryNames(out).empty());
    }
}

// An SFV with LF line ends, named after split's prefix, is taken as the check for xaa to xac.
TEST_F(ForeignFixture, SplitPiecesAreCheckedByTheSfvBesideThem)
{
    split(25, 10, {}, "x");
    std::string text;
    for (const char* name : {"xaa", "xab", "xac"})
        text += std::string(name) + " " + crcHex(readFile(in + "/" + name)) + "\n";
    writeFile(in + "/x.sfv", text);
    const RecognisedSet set = recogniseSet(in + "/xaa");
    EXPECT_EQ(set.checkFilePath(), in + "/x.sfv");
    EXPECT_EQ(set.checkDescription(), "CRC32 of every piece");
    EXPECT_TRUE(joinPieces(joinRequestFor(set, set.kind, out, "joined")).checksumsVerified);
    EXPECT_EQ(readFile(out + "/joined"), readFile(source));
}

// Each case leaves a check file that cannot serve. The set is still recognised with no check file,
// and the join goes ahead unverified.
TEST_F(ForeignFixture, AMalformedOrUnrelatedCheckFileIsIgnoredWithTheReasonAndNeverBlocks)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        // An empty text here means checkIgnored must stay empty.
        const char* ignored; // "" when nothing is said
    } cases[] = {
        {"SHA-256 lines in an .md5 file",
         {{"movie.mkv.md5", std::string(64, 'a') + "  movie.mkv.001\n"}},
         "The check file \"movie.mkv.md5\" was ignored: its line 1 is not an MD5 checksum line"},
        {"a list of other files",
         {{"movie.mkv.sha256", std::string(64, 'a') + "  holiday.jpg\n"}},
         "The check file \"movie.mkv.sha256\" was ignored: it names none of the set's pieces, nor \"movie.mkv\"."},
        {"an empty .crc file",
         {{"movie.mkv.crc", ""}},
         "The check file \"movie.mkv.crc\" was ignored: it has no filename= line."},
        {"the folder's only check file, named for nothing",
         {{"checks.md5", "not a checksum line\n"}},
         "The check file \"checks.md5\" was ignored: its line 1"},
        // Other sets' lists in a folder of many say nothing about this one.
        {"other sets' lists", {{"a.sfv", "garbage\n"}, {"b.md5", std::string(32, 'b') + "  b.bin\n"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(in))
            fs::remove(entry.path());
        clearOut();
        // 25 bytes, three volumes, as in the other check-file tests.
        volumes(25);
        for (const auto& [name, text] : c.files)
            writeFile(in + "/" + name, text);
        const RecognisedSet set = recogniseSet(in + "/movie.mkv.001");
        EXPECT_EQ(set.checkFilePath(), "");
        // A non-empty expected reason is matched as a fragment. Otherwise no reason may be given
        // at all.
        if (*c.ignored)
            EXPECT_TRUE(mentions(set.checkIgnored, c.ignored)) << set.checkIgnored;
        else
            EXPECT_EQ(set.checkIgnored, "");
        const JoinResult joined = joinPieces(joinRequestFor(set, set.kind, out, "movie.mkv"));
        EXPECT_FALSE(joined.checksumsVerified);
        EXPECT_EQ(readFile(out + "/movie.mkv"), readFile(source));
    }
}

// A line without a CRC no longer drops the file: the pieces its usable
// lines name are checked, the others cannot be, and the join says so.
TEST_F(ForeignFixture, ACheckFileWithAnUnusableLineChecksWhatItCan)
{
    // The SFV has a comment, a line for .001 with an invented CRC, and a line for .002 with none.
    // .003 has no line at all.
    volumes(25);
    writeFile(in + "/movie.mkv.sfv", "; comment\nmovie.mkv.001 ABCDEF01\nmovie.mkv.002\n");
    const RecognisedSet set = recogniseSet(in + "/movie.mkv.001");
    EXPECT_EQ(set.checkFilePath(), in + "/movie.mkv.sfv");
    const JoinRequest request = joinRequestFor(set, set.kind, out, "movie.mkv");
    // checkJoin reports, before joining, which pieces cannot be checked and why.
    const JoinPlan plan = checkJoin(request);
    EXPECT_TRUE(mentions(plan.unchecked, "its line 3 is not an SFV line")) << plan.unchecked;
    EXPECT_TRUE(mentions(plan.unchecked, "\"movie.mkv.002\"")) << plan.unchecked;
    EXPECT_TRUE(mentions(plan.unchecked, "\"movie.mkv.003\"")) << plan.unchecked;
    // The line it could use still finds .001 damaged (its CRC is made up).
    EXPECT_TRUE(mentions(refusalOf([&] { joinPieces(request, plan); }), "\"movie.mkv.001\""));
    EXPECT_TRUE(folderEntryNames(out).empty());
}

TEST_F(ForeignFixture, ACheckFileOfALongerSetStopsTheJoinBeforeAnythingIsWritten)
{
    // 30 bytes in three full volumes: without the fourth, the end rule
    // alone could not tell the set was cut short.
    volumes(40);
    std::string sfv;
    for (const std::string& name : piecesIn())
        sfv += name + " " + crcHex(readFile(in + "/" + name)) + "\n";
    writeFile(in + "/movie.mkv.sfv", sfv);
    fs::remove(in + "/movie.mkv.004");
    // The check file names .004, which is no longer beside the others, so the join is refused.
    EXPECT_TRUE(mentions(refusalOf([&] { joinPieces(request("movie.mkv.001")); }),
                         "lists pieces that are not beside the others:\r\"movie.mkv.004\""));

    fs::remove(in + "/movie.mkv.sfv");
    // The .crc claims 40 bytes while the three remaining volumes hold 30, so the size alone
    // refuses the join.
    writeFile(in + "/movie.mkv.crc", "filename=movie.mkv\nsize=40\ncrc32=" + crcHex(readFile(source)) + "\n");
    EXPECT_TRUE(
        mentions(refusalOf([&] { joinPieces(request("movie.mkv.001")); }),
                 "The listed pieces hold 30 bytes, but the check file \"movie.mkv.crc\" gives \"movie.mkv\" 40 bytes"));
    EXPECT_TRUE(folderEntryNames(out).empty());

    // Nor may the joined file take the check file's place.
    JoinRequest onList = request("movie.mkv.001", "movie.mkv.crc", in);
    onList.agreed = Consent::toAll();
    EXPECT_TRUE(mentions(refusalOf([&] { joinPieces(onList); }), "would replace the check file"));
    // Said as for our own sets, whatever the user agreed to.
    onList.agreed = Consent{};
    EXPECT_TRUE(mentions(refusalOf([&] { joinPieces(onList); }), "would replace the check file"));
}

TEST_F(ForeignFixture, VerifyTellsEveryPieceMatches)
{
    volumes(25);
    // Three volumes and their md5sum lines, so the report should count 3 pieces.
    ASSERT_EQ(runTool({"md5sum", "movie.mkv.001", "movie.mkv.002", "movie.mkv.003"}, in, in + "/movie.mkv.md5"), 0);
    const RecognisedSet set = recogniseSet(in + "/movie.mkv.001");
    const CheckSearch search = searchSetCheck(set);
    ASSERT_TRUE(search.check);
    EXPECT_EQ(verifySet(set.listing, *search.check).report, "All 3 pieces match the check file \"movie.mkv.md5\".");
}

// Beside one set: a per-piece list and a whole-file .crc, the per-piece one
// is used, since only it can name a damaged piece; a .crc of another file
// is no check of the set; a size past 18 digits is no size.
TEST_F(ForeignFixture, TheCheckFileThatNamesThePiecesIsUsedAndOthersAreNot)
{
    // Builds a .crc body in the filename, size, crc32 form, with LF line ends.
    const auto crcFile = [](const std::string& name, const std::string& size, const std::string& crc) {
        return "filename=" + name + "\nsize=" + size + "\ncrc32=" + crc + "\n";
    };
    volumes(25);
    const std::string whole = readFile(source);
    std::string sfv;
    for (const std::string& name : piecesIn())
        sfv += name + " " + crcHex(readFile(in + "/" + name)) + "\n";
    writeFile(in + "/movie.mkv.crc", crcFile("movie.mkv", std::to_string(whole.size()), crcHex(whole)));
    writeFile(in + "/movie.mkv.sfv", sfv);
    std::string damaged = readFile(in + "/movie.mkv.002");
    // Inverting every bit of the first byte damages .002 after both check files were made.
    damaged[0] = char(~damaged[0]);
    writeFile(in + "/movie.mkv.002", damaged);
    RecognisedSet set = recogniseSet(in + "/movie.mkv.001");
    // The SFV is chosen over the whole-file .crc, because it can name the damaged piece.
    EXPECT_EQ(set.checkFilePath(), in + "/movie.mkv.sfv");
    EXPECT_TRUE(
        mentions(refusalOf([&] { joinPieces(joinRequestFor(set, set.kind, out, "movie.mkv")); }), "\"movie.mkv.002\""));
    EXPECT_TRUE(folderEntryNames(out).empty());

    // A .crc of another file, alone beside the set, checks nothing of it.
    fs::remove(in + "/movie.mkv.sfv");
    fs::remove(in + "/movie.mkv.crc");
    // damaged[0] holds the inverted byte, so inverting it again puts .002's first byte back.
    writeFile(in + "/movie.mkv.002", readFile(in + "/movie.mkv.002").replace(0, 1, 1, char(~damaged[0])));
    // A .crc for another file is the only check file left beside the set.
    writeFile(in + "/holiday.crc", crcFile("holiday.jpg", "3", "00000000"));
    set = recogniseSet(in + "/movie.mkv.001");
    EXPECT_EQ(set.checkFilePath(), "");
    const JoinRequest request = joinRequestFor(set, set.kind, out, "movie.mkv");
    // With no usable check, the plan from checkJoin lets the join run unverified, and the bytes
    // still match.
    const JoinResult joined = joinPieces(request, checkJoin(request));
    EXPECT_FALSE(joined.checksumsVerified);
    EXPECT_EQ(readFile(out + "/movie.mkv"), whole);
    clearOut();

    // 19 digits may not fit a 64-bit size: refused as no size, never wrapped.
    fs::remove(in + "/holiday.crc");
    // 9999999999999999999 is larger than the signed 64-bit maximum of 9223372036854775807. It must
    // be rejected as no size at all, so the .crc is ignored.
    writeFile(in + "/movie.mkv.crc", crcFile("movie.mkv", "9999999999999999999", crcHex(whole)));
    set = recogniseSet(in + "/movie.mkv.001");
    EXPECT_EQ(set.checkFilePath(), "");
    EXPECT_TRUE(mentions(set.checkIgnored, "its line 2 gives no size in decimal digits")) << set.checkIgnored;
}
