// SPDX-License-Identifier: GPL-3.0-or-later
#include "SetCheck.h"
#include "Errors.h"
#include "StagedFaults.h"
#include "Sha256.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// Two well-formed digests in lowercase hex, produced by the code under test; the tests only need
// them to be valid and to differ.
const std::string kHexA = sha256Hex("a");
const std::string kHexB = sha256Hex("b");

// Uppercases only the letters a to f, so a lowercase hex digest becomes uppercase hex; for example
// "0af" becomes "0AF".
std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'f')
            c = char(c - 'a' + 'A');
    return text;
}

// With no folder, the pattern comes from the bare name "data-001.ch1"; with "/in" it comes from
// "/in/data-001.ch1". Without the empty check, "" would give "/data-001.ch1", a path at the root.
SetPattern dataPattern(const std::string& folder = "")
{
    return setPatternOf(folder.empty() ? std::string("data-001.ch1") : folder + "/data-001.ch1");
}

} // namespace

TEST(Sha256, KnownDigestsInPiecesOrWhole)
{
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // Fed in uneven slices, the digest is that of the whole; finishing
    // starts afresh.
    const std::string bytes = patternBytes(200 * 1024 + 3);
    // A 7-byte first slice lies off any 64-byte block boundary, so the hasher has to carry a
    // partial block into the second update.
    Sha256 sliced;
    sliced.update(bytes.substr(0, 7));
    sliced.update(bytes.substr(7));
    EXPECT_EQ(sliced.finishHex(), sha256Hex(bytes));
    // A second finish with nothing fed gives the digest of empty input, so finishHex leaves the
    // hasher reset.
    EXPECT_EQ(sliced.finishHex(), sha256Hex(""));
}

// Two spaces between the digest and the name mark text mode. A name with a backslash, a line feed
// or a CR is written with the escapes \\, \n and \r, and the line gets a leading backslash.
TEST(SetChecksums, LinesAsSha256sumWritesThem)
{
    EXPECT_EQ(checksumLine({"data-001.ch1", kHexA}), kHexA + "  data-001.ch1\n");
    EXPECT_EQ(checksumLine({"a\\b", kHexA}), "\\" + kHexA + "  a\\\\b\n");
    EXPECT_EQ(checksumLine({"c\nd", kHexA}), "\\" + kHexA + "  c\\nd\n");
    EXPECT_EQ(checksumLine({"e\rf", kHexA}), "\\" + kHexA + "  e\\rf\n");
    EXPECT_EQ(formatChecksums({{"x", kHexA}, {"y", kHexB}}), kHexA + "  x\n" + kHexB + "  y\n");
}

// Each case is text that sha256sum's check mode takes, paired with the entries it should give.
// Only the first two blanks after the digest are the separator, so a third one starts the name.
// Leading "./" is stripped however often it repeats. In a BSD line, only the ") = " that comes
// before the digest ends the name.
TEST(SetChecksums, ParsesWhatSha256sumAccepts)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<CheckEntry> entries;
    } cases[] = {
        {"text mode", kHexA + "  data-001.ch1\n", {{"data-001.ch1", kHexA}}},
        {"binary mode", kHexA + " *data-001.ch1\n", {{"data-001.ch1", kHexA}}},
        {"uppercase digits", upper(kHexA) + "  x\n", {{"x", kHexA}}},
        {"no final line feed", kHexA + "  x", {{"x", kHexA}}},
        {"CRLF", kHexA + "  x\r\n" + kHexB + "  y\r\n", {{"x", kHexA}, {"y", kHexB}}},
        {"comments and empty lines", "# made by hand\n\n" + kHexA + "  x\n\n", {{"x", kHexA}}},
        {"leading blanks", " \t" + kHexA + "  x\n", {{"x", kHexA}}},
        {"blanks inside and at the start of a name", kHexA + "   a b  c\n", {{" a b  c", kHexA}}},
        {"escaped backslash", "\\" + kHexA + "  a\\\\b\n", {{"a\\b", kHexA}}},
        {"escaped line feed and CR", "\\" + kHexA + "  c\\nd\\re\n", {{"c\nd\re", kHexA}}},
        {"unescaped line keeps its backslashes", kHexA + "  a\\nb\n", {{"a\\nb", kHexA}}},
        {"empty text", "", {}},
        {"BSD line", "SHA256 (data-001.ch1) = " + kHexA + "\n", {{"data-001.ch1", kHexA}}},
        {"BSD line, name with \") = \"", "SHA256 (a) = b) = " + upper(kHexA) + "\n", {{"a) = b", kHexA}}},
        {"names from ./*", kHexA + "  ./x\n" + kHexB + " *././y\n", {{"x", kHexA}, {"y", kHexB}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // kSetChecksumType selects SHA-256 digests; SCOPED_TRACE labels any failure with the
        // case's description.
        const CheckParse parsed = parseCheckText(c.text, kSetChecksumType);
        EXPECT_TRUE(parsed.ok()) << parsed.problem;
        EXPECT_EQ(parsed.entries, c.entries);
    }
}

TEST(SetChecksums, NamesTheFirstUnusableLine)
{
    struct Case {
        const char* what;
        std::string text;
        std::size_t badLine;
    } cases[] = {
        {"one blank only", kHexA + " x\n", 1},
        {"digest one digit short", kHexA.substr(1) + "  x\n", 1},
        {"digest one digit long (not SHA-256)", kHexA + "0  x\n", 1},
        {"not a hex digit", "g" + kHexA.substr(1) + "  x\n", 1},
        {"no name", kHexA + "  \n", 1},
        {"tab before the name", kHexA + "\tx\n", 1},
        {"escape of nothing", "\\" + kHexA + "  a\\qb\n", 1},
        {"lone backslash at the end", "\\" + kHexA + "  a\\\n", 1},
        {"BSD line of another digest", "MD5 (x) = " + kHexA.substr(0, 32) + "\n", 1},
        {"BSD line with a short digest", "SHA256 (x) = " + kHexA.substr(1) + "\n", 1},
        {"BSD line without a name", "SHA256 () = " + kHexA + "\n", 1},
        {"a name that is only ./", kHexA + "  ./\n", 1},
        {"blanks only", "   \n", 1},
        {"NUL in a name", kHexA + "  a" + std::string(1, '\0') + "b\n", 1},
        {"a name twice", kHexA + "  x\n" + kHexB + "  y\n" + kHexB + "  x\n", 3},
        {"after a comment", "# list\n" + kHexA + "  x\ngarbage\n", 3},
    };
    // Every case has to fail with a nonempty problem text, not only the right line number.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CheckParse parsed = parseCheckText(c.text, kSetChecksumType);
        EXPECT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.badLine, c.badLine);
        EXPECT_FALSE(parsed.problem.empty());
    }
}

// A round trip with the real sha256sum, both ways. The names include a backslash, a line feed and
// a CR, so escaping is tested in both directions.
TEST(SetChecksums, ReadsSha256sumsOwnOutputAndSha256sumChecksOurs)
{
    TempFolder dir;
    const std::vector<std::string> names = {"plain", "with space", "a\\b", "c\nd", "e\rf"};
    for (std::size_t i = 0; i < names.size(); ++i)
        writeFile(dir / names[i], patternBytes(100 + i, std::uint32_t(i)));

    // The list is written beside the temporary folder, so the * glob never includes the list
    // itself; "--" keeps any name from being read as an option. The list is removed right after it
    // is read.
    ASSERT_EQ(shell("cd " + shellQuoted(dir.str()) + " && sha256sum -- * > ../list-" + dir.path().filename().string()),
              0);
    const std::string theirs = (dir.path().parent_path() / ("list-" + dir.path().filename().string())).string();
    const CheckFile read = readCheckFile(theirs, kSetChecksumType);
    fs::remove(theirs);
    ASSERT_EQ(read.entries.size(), names.size());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Entries are looked up by name, so the order of sha256sum's glob does not matter.
        const CheckEntry* entry = read.find(name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->hexDigest, sha256Hex(readFile(dir / name)));
    }

    std::vector<CheckEntry> ours;
    for (const std::string& name : names)
        ours.push_back({name, sha256Hex(readFile(dir / name))});
    writeFile(dir / "ours.sha256", formatChecksums(ours));
    // With --quiet -c, sha256sum exits 0 only if every line of our file checks out, escaped names
    // included.
    EXPECT_EQ(shell("cd " + shellQuoted(dir.str()) + " && sha256sum --quiet -c ours.sha256"), 0);
    // Reading our own output back gives exactly the entries that were written, in the same order.
    EXPECT_EQ(readCheckFile(dir / "ours.sha256", kSetChecksumType).entries, ours);

    // And it notices a change.
    writeFile(dir / "c\nd", "changed");
    // Changing the file with the line feed in its name makes the check fail with a nonzero exit;
    // its output is discarded.
    EXPECT_NE(shell("cd " + shellQuoted(dir.str()) + " && sha256sum --quiet -c ours.sha256 >/dev/null 2>&1"), 0);
}

TEST(SetChecksums, AnUnusableFileIsRefusedByLine)
{
    TempFolder dir;
    writeFile(dir / "data.sha256", "not a checksum\n" + kHexA + "  \n");
    try {
        readCheckFile(dir / "data.sha256", kSetChecksumType);
        ADD_FAILURE() << "not refused";
    } catch (const Refusal& refusal) {
        const std::string message = refusal.what();
        EXPECT_NE(message.find("line 1"), std::string::npos) << message;
        EXPECT_NE(message.find("1 more line"), std::string::npos) << message;
    }
    // One usable line makes it serve, its bad line said.
    writeFile(dir / "data.sha256", kHexA + "  data-001.ch1\nnot a checksum\n");
    // With one good line, the file is returned, and its bad lines are described in `unusable`
    // instead of being thrown.
    const CheckFile partial = readCheckFile(dir / "data.sha256", kSetChecksumType);
    ASSERT_EQ(partial.entries.size(), 1u);
    EXPECT_NE(partial.unusable.find("line 2"), std::string::npos) << partial.unusable;
    // A device that never ends is cut off at the limit, not read into memory.
    fs::create_symlink("/dev/zero", dir / "endless.sha256");
    // The symlink makes the reader meet a stream with no end. It has to stop at the limit, and
    // what it has read by then gives no usable line, so the file is refused.
    EXPECT_THROW(readCheckFile(dir / "endless.sha256", kSetChecksumType), Refusal);
    // A file over the limit is read up to it: its lines there still serve.
    {
        std::string big = kHexA + "  data-001.ch1\n";
        // kChecksumFileLimit '#' characters push the second entry past the limit. Only the first
        // line is parsed, and the lost part is reported in `unusable`.
        big.append(kChecksumFileLimit, '#');
        big += "\n" + kHexA + "  data-002.ch1\n";
        writeFile(dir / "big.sha256", big);
    }
    const CheckFile big = readCheckFile(dir / "big.sha256", kSetChecksumType);
    ASSERT_EQ(big.entries.size(), 1u);
    EXPECT_EQ(big.entries[0].name, "data-001.ch1");
    EXPECT_NE(big.unusable.find("the lines after those were not read"), std::string::npos) << big.unusable;
    // A missing file throws FileError, not Refusal, which keeps "absent" apart from "unusable".
    EXPECT_THROW(readCheckFile(dir / "gone.sha256", kSetChecksumType), FileError);
}

// The set's own name is base + "." + extension + ".sha256" in the pieces' folder; only the last
// "-NNN" is the counter, so "a-b-001.ch2" keeps "a-b". The older name drops the extension. An
// empty base or a name with no counter gives "".
TEST(SetChecksums, EachKindOfSetHasItsOwnFileAndTheOlderNameIsStillKnown)
{
    EXPECT_EQ(checksumPathFor(setPatternOf("/in/data-001.ch1")), "/in/data.ch1.sha256");
    EXPECT_EQ(checksumPathFor(setPatternOf("/in/a-b-001.ch2")), "/in/a-b.ch2.sha256");
    EXPECT_EQ(checksumPathFor(setPatternOf("data-001.ch1")), "data.ch1.sha256");
    EXPECT_EQ(checksumPathFor(setPatternOf("/in/-001.ch1")), ""); // no base
    EXPECT_EQ(checksumPathFor(setPatternOf("/in/single.bin")), ""); // no prefix
    EXPECT_EQ(legacyChecksumPathFor(setPatternOf("/in/data-001.ch1")), "/in/data.sha256");
    EXPECT_EQ(legacyChecksumPathFor(setPatternOf("/in/a-b-001.ch2")), "/in/a-b.sha256");
    EXPECT_EQ(legacyChecksumPathFor(setPatternOf("/in/single.bin")), "");
}

// Each case writes only the older-named file, "data.sha256". A file that is refused comes back as
// no check, plus a reason that names the file and says why.
TEST(SetChecksums, AFileThatCannotServeIsIgnoredWithItsReason)
{
    TempFolder dir;
    writeFile(dir / "data-001.ch1", "x");
    const SetPattern pattern = setPatternOf(dir / "data-001.ch1");
    struct Case {
        const char* what;
        std::string text;
        const char* reason; // empty: the file is used
    } cases[] = {
        {"malformed", "not a checksum\n", "line 1"},
        {"names none of the set", kHexA + "  holiday.jpg\n", "none of the set"},
        {"BSD lines serve", "SHA256 (data-001.ch1) = " + kHexA + "\n", ""},
        {"./names serve", kHexA + "  ./data-001.ch1\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "data.sha256", c.text);
        const CheckSearch search = searchOwnCheck(pattern);
        // An empty reason marks a case where the file is expected to be used.
        if (*c.reason == '\0') {
            ASSERT_TRUE(search.check.has_value()) << search.ignored;
            EXPECT_TRUE(search.ignored.empty());
            // Even a BSD line or a "./" name has to end up as an entry found under the plain piece
            // name.
            EXPECT_NE(search.check->file.find("data-001.ch1"), nullptr);
        } else {
            EXPECT_FALSE(search.check.has_value());
            EXPECT_NE(search.ignored.find("\"data.sha256\" was ignored"), std::string::npos) << search.ignored;
            EXPECT_NE(search.ignored.find(c.reason), std::string::npos) << search.ignored;
        }
    }
    // The kind's own file comes first; a bad one there still lets the older serve.
    writeFile(dir / "data.sha256", kHexA + "  data-001.ch1\n");
    writeFile(dir / "data.ch1.sha256", kHexB + "  data-001.ch1\n");
    // With both files present, the kind's own file wins: its digest, kHexB, is the one found.
    EXPECT_EQ(searchOwnCheck(pattern).check->file.find("data-001.ch1")->hexDigest, kHexB);
    // A bad kind-specific file does not block the search; the older one serves, and the skipped
    // file is named in `ignored`.
    writeFile(dir / "data.ch1.sha256", "garbage\n");
    const CheckSearch fallback = searchOwnCheck(pattern);
    ASSERT_TRUE(fallback.check.has_value());
    EXPECT_EQ(fallback.check->file.path, dir / "data.sha256");
    EXPECT_NE(fallback.ignored.find("data.ch1.sha256"), std::string::npos);
    // A folder under the name is no file at all.
    fs::remove(dir / "data.ch1.sha256");
    fs::remove(dir / "data.sha256");
    fs::create_directory(dir / "data.ch1.sha256");
    // A folder under the name is reported as such rather than as a file that could not be read.
    EXPECT_NE(searchOwnCheck(pattern).ignored.find("a folder"), std::string::npos);
}

TEST(SetChecksums, OnlyAFileThatNamesPiecesOfTheSetIsTheSets)
{
    TempFolder dir;
    writeFile(dir / "data-001.ch1", "a");
    const std::string selected = dir / "data-001.ch1";
    // With no list beside the piece, there is no check at all.
    EXPECT_FALSE(searchOwnCheck(listPieceSet(selected).pattern).check);

    // The user's own list for other files, and one of the other kind's set.
    writeFile(dir / "data.sha256", kHexA + "  data.bin\n" + kHexB + "  data-001.ch2\n");
    // A list that names only other files, including a piece of the .ch2 kind, is not taken for
    // this .ch1 set.
    EXPECT_FALSE(searchOwnCheck(listPieceSet(selected).pattern).check);

    writeFile(dir / "data.sha256", kHexA + "  data-001.ch1\n" + kHexB + "  data.bin\n");
    // Once one line names a piece of the set, the file is taken whole, and its data.bin line is
    // kept too.
    const std::optional<SetCheck> found = searchOwnCheck(listPieceSet(selected).pattern).check;
    ASSERT_TRUE(found);
    EXPECT_EQ(found->file.path, dir / "data.sha256");
    EXPECT_EQ(found->file.entries.size(), 2u);

    // A folder of that name is no checksum file.
    fs::remove(dir / "data.sha256");
    fs::create_directory(dir / "data.sha256");
    // A folder with the list's name yields no check.
    EXPECT_FALSE(searchOwnCheck(listPieceSet(selected).pattern).check);
}

TEST(SetChecksums, PiecesByCounterAndTheWholeFile)
{
    CheckFile file;
    file.type = kSetChecksumType;
    // The entries are out of order on purpose; matching sorts the pieces by counter, so pieces[0]
    // is counter 1.
    file.entries = {{"data-002.ch1", kHexB}, {"data-001.ch1", kHexA}, {"data.bin", kHexA}};
    const PieceCounter counter = pieceCounterFor(dataPattern());
    const std::optional<SetCheck> check = matchSetCheck(file, counter, "renamed.bin");
    ASSERT_TRUE(check);
    ASSERT_EQ(check->pieces.size(), 2u);
    EXPECT_EQ(check->pieces[0].counter, 1);
    EXPECT_EQ(check->entryOf(check->pieces[0]).name, "data-001.ch1");
    EXPECT_EQ(check->entryOf(check->pieces[1]).name, "data-002.ch1");

    // One entry besides the pieces is the joined file, whatever it is called now.
    ASSERT_NE(check->wholeEntry(), nullptr);
    EXPECT_EQ(check->wholeEntry()->name, "data.bin");
    // With several, only the one of the joined file's name.
    file.entries.push_back({"notes.txt", kHexB});
    // With two non-piece entries, only a name equal to one of them picks it; a name that matches
    // neither, or names a piece, gives no whole entry.
    EXPECT_EQ(matchSetCheck(file, counter, "renamed.bin")->wholeEntry(), nullptr);
    EXPECT_EQ(matchSetCheck(file, counter, "notes.txt")->wholeEntry()->name, "notes.txt");
    EXPECT_EQ(matchSetCheck(file, counter, "data-001.ch1")->wholeEntry(), nullptr);
    // Found without a name, the join's output name tells it later.
    const SetCheck unnamed = *matchSetCheck(file, counter, "");
    EXPECT_EQ(unnamed.wholeEntry(), nullptr);
    EXPECT_EQ(withJoinedName(unnamed, "notes.txt").wholeEntry()->name, "notes.txt");
    // A whole entry that is already found is kept; withJoinedName does not replace data.bin with
    // notes.txt.
    EXPECT_EQ(withJoinedName(*check, "notes.txt").wholeEntry()->name, "data.bin");
    // A list of none of the set's pieces is not the set's.
    file.entries = {{"data.bin", kHexA}};
    // A list that names none of the set's pieces does not match.
    EXPECT_FALSE(matchSetCheck(file, counter, "data.bin"));
}

// The chopped file's line is a comment to sha256sum -c, read back as the
// line of that file, an escaped name included.
TEST(SetChecksums, TheWholeFileLineIsACommentReadBackAsItsLine)
{
    // The same check runs for a plain name and for one that needs escaping.
    const CheckEntry piece{"data-001.ch1", kHexA};
    for (const std::string& name : {std::string("data.bin"), std::string("odd\\name\nhere")}) {
        SCOPED_TRACE(name);
        const CheckEntry whole{name, std::string(64, 'b')};
        const std::string text = formatSetChecksums({piece}, whole);
        // The second line, the whole file's one, starts with "# ", so sha256sum -c skips it as a
        // comment.
        EXPECT_EQ(text.substr(text.find('\n') + 1, 2), "# ");
        const CheckParse parsed = parseCheckText(text, kSetChecksumType);
        EXPECT_TRUE(parsed.ok()) << parsed.problem;
        EXPECT_EQ(parsed.entries, (std::vector<CheckEntry>{piece, whole}));
    }
    // The whole file's line is a comment that holds a BSD-style SHA256 line.
    EXPECT_EQ(wholeFileChecksumLine({"data.bin", kHexA}), "# SHA256 (data.bin) = " + kHexA + "\n");
    // Any other comment stays one.
    EXPECT_EQ(parseCheckText("# written by hand\n" + checksumLine(piece), kSetChecksumType).entries,
              std::vector<CheckEntry>{piece});
}

namespace {

// A set of two pieces and the joined file, as our checksum file or another
// tool's MD5 list names them; `pieces` false: the joined file's line only.
SetCheck twoPieceCheck(bool ours, bool pieces = true)
{
    CheckFile file;
    // Ours gets the set type and the kind-specific file name; otherwise it is an MD5 list in sums
    // format, as another tool writes one.
    file.type = ours ? kSetChecksumType : CheckFileType{CheckFormat::Sums, DigestKind::Md5};
    file.path = ours ? "/in/data.ch1.sha256" : "/in/data.md5";
    // The digest length follows the type: 64 hex digits for SHA-256, 32 for MD5. Each entry
    // repeats its own character, so the entries stay distinct.
    const std::size_t length = ours ? 64 : 32;
    if (pieces)
        file.entries = {{"data-001.ch1", std::string(length, '1')}, {"data-002.ch1", std::string(length, '2')}};
    file.entries.push_back({"data.bin", std::string(length, 'b')});
    // Passing "data.bin" as the joined name makes that line the whole entry.
    return *matchSetCheck(file, pieceCounterFor(dataPattern("/in")), "data.bin");
}

ListedEntry piece(const std::string& name, std::int64_t counter)
{
    // Only the name and the counter vary between rows; the other two fields are the same for each
    // row.
    return ListedEntry{name, 10, false, counter};
}

} // namespace

// One mismatch, coverage and report for every format: only the words tell
// ours (made by the chop) from another tool's.
TEST(SetCheck, TheMessagesNameTheFileAndWhoMadeIt)
{
    // "\r" breaks a line in these messages, and "\r\r" leaves an empty line between parts.
    const std::string tail =
        "\r\rNo joined file \"/out/data.bin\" was made, since it would not be identical to the "
        "original file.";
    const struct {
        const char* what;
        SetCheck check;
        StreamDigests read;
        std::string message;
    } mismatches[] = {
        {"ours, a piece",
         twoPieceCheck(true),
         {{std::string(64, '1'), std::string(64, '0')}, std::string(64, 'b')},
         "These pieces do not match the checksum file \"data.ch1.sha256\"; they have been damaged or changed "
         "since the chop:\r\"data-002.ch1\"" +
             tail},
        {"ours, the joined file",
         twoPieceCheck(true),
         {{std::string(64, '1'), std::string(64, '2')}, "0"},
         "The joined file \"/out/data.bin\" does not match the checksum of \"data.bin\" in \"data.ch1.sha256\", "
         "although every piece does. It was not kept.\r\rThe checksum file may have been changed since the chop."},
        {"theirs, a piece",
         twoPieceCheck(false),
         {{std::string(32, '0'), std::string(32, '2')}, std::string(32, 'b')},
         "These pieces do not match the check file \"data.md5\"; they are damaged, or were changed after it was "
         "made:\r\"data-001.ch1\"" +
             tail},
        {"theirs, the joined file",
         twoPieceCheck(false),
         {{std::string(32, '1'), std::string(32, '2')}, "0"},
         "The joined file \"/out/data.bin\" does not match the MD5 of \"data.bin\" in \"data.md5\", although every "
         "piece does. It was not kept.\r\rThe check file may have been changed after it was made."},
        {"theirs, the joined file's line only",
         twoPieceCheck(false, false),
         {{}, "0"},
         "The joined file \"/out/data.bin\" does not match the MD5 of \"data.bin\" in \"data.md5\": a piece is "
         "damaged or changed, and the check file has no line for each piece to tell which. It was not kept."},
        {"theirs, all match",
         twoPieceCheck(false),
         {{std::string(32, '1'), std::string(32, '2')}, std::string(32, 'b')},
         ""},
    };
    for (const auto& c : mismatches) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> names = {"data-001.ch1", "data-002.ch1"};
        // checkMismatch gives no message when everything matches; value_or("") turns that into the
        // empty text of the "all match" case.
        EXPECT_EQ(checkMismatch(c.check, names, c.read, "/out/data.bin").value_or(""), c.message);
    }

    // The second piece missing, a third beside the set.
    const std::vector<ListedEntry> rows = {piece("data-001.ch1", 1), piece("data-003.ch1", 3)};
    const std::string refusalTail =
        "Nothing was joined. Put the listed pieces beside the others and move any other "
        "file out of the folder, then retry.";
    // One refusal covers both faults: a listed piece that is not beside the others, and an
    // unlisted file numbered like a piece. Only the wording differs between ours and another
    // tool's.
    EXPECT_EQ(listingUnlikeCheck(twoPieceCheck(true), rows),
              "The checksum file \"data.ch1.sha256\" lists pieces that are not beside the others:\r\"data-002.ch1\"\r\r"
              "These files are numbered like pieces of the set, but the checksum file \"data.ch1.sha256\" does not "
              "list them; they may be left from an older, longer set:\r\"data-003.ch1\"\r\r" +
                  refusalTail);
    EXPECT_EQ(listingUnlikeCheck(twoPieceCheck(false), rows),
              "The check file \"data.md5\" lists pieces that are not beside the others:\r\"data-002.ch1\"\r\r"
              "These files are numbered like pieces of the set, but the check file \"data.md5\" does not list them; "
              "they may be left from another set:\r\"data-003.ch1\"\r\r" +
                  refusalTail);
    // A file with lines it could not use may name the third on one of them.
    SetCheck partial = twoPieceCheck(false);
    partial.file.unusable = "its line 4 is not an MD5 checksum line";
    // With unusable lines, the extra file might be named on one of them, so only the missing part
    // is reported.
    EXPECT_EQ(listingUnlikeCheck(partial, rows),
              "The check file \"data.md5\" lists pieces that are not beside the others:\r\"data-002.ch1\"\r\r" +
                  refusalTail);
    // The joined file's line alone names no piece to miss.
    EXPECT_EQ(listingUnlikeCheck(twoPieceCheck(false, false), rows), "");
    // When the listing holds exactly the listed pieces, nothing is refused.
    EXPECT_EQ(listingUnlikeCheck(twoPieceCheck(true), {piece("data-001.ch1", 1), piece("data-002.ch1", 2)}), "");

    // Each group of the report lists its pieces; the matching ones are only counted at the end.
    SetVerification verification;
    verification.matching = {"data-001.ch1"};
    verification.damaged = {"data-002.ch1"};
    verification.missing = {"data-003.ch1"};
    verification.extra = {"data-004.ch1"};
    EXPECT_EQ(verificationReport(verification, twoPieceCheck(true)),
              "The pieces do not all match the checksum file \"data.ch1.sha256\".\r\rDamaged or changed since the "
              "chop:\r\"data-002.ch1\"\r\rMissing:\r\"data-003.ch1\"\r\rNot in the checksum file (left from an older "
              "set?):\r\"data-004.ch1\"\r\r1 other piece matches.");
    // With wholeChecked set, the report on the MD5 list adds a sentence about the pieces joined in
    // order.
    verification.wholeChecked = true;
    EXPECT_EQ(verificationReport(verification, twoPieceCheck(false)),
              "The pieces do not all match the check file \"data.md5\".\r\rDamaged, or changed after the check file "
              "was made:\r\"data-002.ch1\"\r\rMissing:\r\"data-003.ch1\"\r\rNot in the check file (left from another "
              "set?):\r\"data-004.ch1\"\r\rJoined in order, the pieces do not match the MD5 of \"data.bin\".\r\r"
              "1 other piece matches.");
    // The description follows what the list holds: every piece and the whole, or the whole alone.
    EXPECT_EQ(describeCheck(twoPieceCheck(true)), "SHA-256 of every piece and of the joined file");
    EXPECT_EQ(describeCheck(twoPieceCheck(false)), "MD5 of every piece and of \"data.bin\"");
    EXPECT_EQ(describeCheck(twoPieceCheck(false, false)), "MD5 of \"data.bin\"");
}

// A Verify of ours hashes the pieces alone; another tool's list of the
// joined file makes it hash the pieces joined, too. A join takes both.
TEST(SetCheck, TheDigestsTakenAreTheOnesTheFileGives)
{
    // The second argument selects a join. A Verify of ours hashes pieces only, and a join adds the
    // whole.
    EXPECT_EQ(digestsFor(twoPieceCheck(true), false), Digests::PiecesOnly);
    EXPECT_EQ(digestsFor(twoPieceCheck(true), true), Digests::PiecesAndWhole);
    EXPECT_EQ(digestsFor(twoPieceCheck(false), false), Digests::PiecesAndWhole);
    // Another tool's list that only has the joined file's line hashes the whole only.
    EXPECT_EQ(digestsFor(twoPieceCheck(false, false), true), Digests::WholeOnly);
    SetCheck piecesOnly = twoPieceCheck(false);
    // With the whole entry removed, even a join hashes the pieces only.
    piecesOnly.whole.reset();
    EXPECT_EQ(digestsFor(piecesOnly, true), Digests::PiecesOnly);
}
