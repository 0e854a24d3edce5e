// SPDX-License-Identifier: GPL-3.0-or-later
// What the command line answers when something is wrong: the exit status
// (2 wrong arguments, 1 a failed operation or check), one line on standard
// error, and nothing written.
#include "CliFixture.h"

#include <filesystem>
#include <fstream>
#include <ostream>

using namespace kestrix::testing;

namespace {

// One command line that must be refused as misused. The says field holds text the error line is
// expected to carry, and several cases give only a fragment of it, such as "1.5M' is no size.".
struct UsageCase {
    std::vector<std::string> args;
    const char* says;
};

// Joins the command-line fixture with gtest's parameter interface, so each UsageCase listed below
// runs ExitWith2AndPointToTheHelp as a test of its own.
class UsageErrors : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

// gtest finds this overload by argument-dependent lookup and uses it to name a failing parameter.
// Each argument is printed in brackets, so the empty base name stays visible: {"chop", "f.bin",
// "-b", ""} prints [chop][f.bin][-b][].
void PrintTo(const UsageCase& c, std::ostream* os)
{
    for (const std::string& arg : c.args)
        *os << "[" << arg << "]";
}

} // namespace

TEST_P(UsageErrors, ExitWith2AndPointToTheHelp)
{
    // Both a chop source and a join piece exist, so a case is refused for its arguments alone and
    // not for a missing file. These two files are also all the closing entries check expects to
    // find.
    writeFile(path("f.bin"), "12345");
    writeFile(path("f-001.ch1"), "12345");
    const UsageCase& c = GetParam();
    const Outcome outcome = kestrix(c.args);
    EXPECT_TRUE(failsWith(outcome, 2, c.says));
    // Every usage error also points to its subcommand's help. c.args[0] is the subcommand, so
    // {"chop"} must print "Try 'kestrix chop --help'". This indexing needs each case to give at
    // least one argument.
    EXPECT_NE(outcome.err.find("Try 'kestrix " + c.args[0] + " --help'"), std::string::npos) << outcome.err;
    // Nothing was written or removed. The expected list is the two files made above, in name
    // order.
    EXPECT_EQ(entries(), (std::vector<std::string>{"f-001.ch1", "f.bin"}));
}

// Besides missing and extra operands and option-parsing errors, -s -1K is no size here, while -s
// -5 in Failures parses and fails later with status 1. 99999999999999999999, which no 64-bit
// integer holds, is reported as too big for a piece rather than as no size. A join of a simple set
// with no -o is a usage error, since nothing names the joined file.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrors,
    ::testing::Values(
        UsageCase{{"chop"}, "missing FILE"}, UsageCase{{"chop", "f.bin", "g.bin"}, "extra operand 'g.bin'"},
        UsageCase{{"chop", "f.bin", "--bogus"}, "kestrix: unrecognized option '--bogus'"},
        UsageCase{{"chop", "f.bin", "-s"}, "option requires an argument -- 's'"},
        UsageCase{{"chop", "f.bin", "--size"}, "option '--size' requires an argument"},
        UsageCase{{"chop", "f.bin", "--force=yes"}, "option '--force' doesn't allow an argument"},
        UsageCase{{"chop", "f.bin", "-s", "1M", "-n", "2"}, "-s and -n cannot be given together."},
        UsageCase{{"chop", "f.bin", "-k", "zip"}, "simple or imbedded, not 'zip'"},
        UsageCase{{"chop", "f.bin", "-s", "1.5M"}, "1.5M' is no size."},
        UsageCase{{"chop", "f.bin", "-s", "10X"}, "10X' is no size."},
        UsageCase{{"chop", "f.bin", "-s", "1KiD"}, "1KiD' is no size."},
        UsageCase{{"chop", "f.bin", "-s", "-1K"}, "-1K' is no size."},
        UsageCase{{"chop", "f.bin", "-s", "1g"}, "1g' is no size."},
        UsageCase{{"chop", "f.bin", "-s", "8E"}, "8E' is more than a piece can be, 9,223,372,036,854,775,807 bytes."},
        UsageCase{{"chop", "f.bin", "-s", "17179869185G"}, "is more than a piece can be"},
        UsageCase{{"chop", "f.bin", "-s", "99999999999999999999"}, "is more than a piece can be"},
        UsageCase{{"chop", "f.bin", "-n", "two"}, "the number of pieces (-n) 'two' is no whole number."},
        UsageCase{{"chop", "f.bin", "-b", ""}, "the base name (-b) is empty."}, UsageCase{{"join"}, "missing PIECE"},
        UsageCase{{"join", "f-001.ch1", "-o", "a", "-d", "b"}, "-o and -d cannot be given together"},
        UsageCase{{"join", "f-001.ch1"}, "a simple set keeps no name for the joined file."},
        UsageCase{{"join", "f-001.ch1", "-o", "sub/"}, "-o names a folder, not a file"},
        UsageCase{{"verify", "f-001.ch1", "x"}, "extra operand 'x'"}, UsageCase{{"list"}, "missing PIECE"}));

TEST_F(CliTest, TheProgramsHelpNamesTheCommands)
{
    // Help for the whole program is a success, not a usage error.
    const Outcome help = kestrix({"--help"});
    EXPECT_EQ(help.status, 0);
    // The two leading spaces make each match an indented usage line rather than a mention of the
    // command anywhere in the text.
    for (const char* command : {"  chop FILE", "  join PIECE", "  verify PIECE", "  repair PIECE", "  list PIECE"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
    EXPECT_EQ(help.err, "");
}

TEST_F(CliTest, EveryHelpFitsEightyColumnsAndSaysWhereToReportProblems)
{
    // "--he" is a prefix of --help and must act like it, and "join -h" checks the short form.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--help"},
                                                                                      {"--he"},
                                                                                      {"chop", "--help"},
                                                                                      {"join", "-h"},
                                                                                      {"verify", "--help"},
                                                                                      {"repair", "--help"},
                                                                                      {"list", "--help"}}) {
        const Outcome help = kestrix(args);
        ASSERT_EQ(help.status, 0) << args[0];
        std::size_t start = 0;
        std::string last;
        // Splits the output at each newline. When the output ends in one, start reaches size after
        // the last line, so last is the final text line and not an empty string: "a\nb\n" yields
        // "a", then "b".
        while (start < help.out.size()) {
            const std::size_t end = help.out.find('\n', start);
            last = help.out.substr(start, end - start);
            EXPECT_LE(last.size(), 80u) << args[0] << ": " << last;
            start = end + 1;
        }
        // rfind from position 0 is a prefix test: it returns 0 only when the line starts with the
        // text.
        EXPECT_EQ(last.rfind("Report problems to <", 0), 0u) << args[0] << ": " << last;
    }
}

namespace {

// One command line that parses but whose operation must fail. The says field is text the error
// line is expected to carry.
struct FailureCase {
    std::vector<std::string> args;
    const char* says;
};

// Each FailureCase below runs ExitWith1AndWriteNothing on its own, in the same way UsageErrors
// does for usage cases.
class Failures : public CliTest, public ::testing::WithParamInterface<FailureCase> {};

// Prints the arguments in brackets to name a failing case, as the UsageCase overload does.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    for (const std::string& arg : c.args)
        *os << "[" << arg << "]";
}

} // namespace

TEST_P(Failures, ExitWith1AndWriteNothing)
{
    // f.bin is a source to chop.
    writeFile(path("f.bin"), "12345");
    // s-001 and s-003 without s-002 make a set with a gap in the middle.
    writeFile(path("s-001.ch1"), "abc");
    writeFile(path("s-003.ch1"), "a");
    // my-file.ch1 has a name that fits no set's counter.
    writeFile(path("my-file.ch1"), "b");
    // sub is a folder, for cases that name it where a file is wanted.
    std::filesystem::create_directory(path("sub"));
    const Outcome outcome = kestrix(GetParam().args);
    EXPECT_TRUE(failsWith(outcome, 1, GetParam().says));
    // The folder is exactly as set up, so a refused operation leaves no piece, output or partial
    // file behind.
    EXPECT_EQ(entries(), (std::vector<std::string>{"f.bin", "my-file.ch1", "s-001.ch1", "s-003.ch1", "sub"}));
}

// These cases are refused only once the files are looked at: a missing or wrong kind of source or
// folder, a size too small to make any piece, a base name with a slash, a gap in a set, an output
// that would overwrite a piece or a folder, and a verify with no checksum file.
INSTANTIATE_TEST_SUITE_P(
    Cases, Failures,
    ::testing::Values(
        FailureCase{{"chop", "none.bin"}, "File not found. none.bin: No such file or directory"},
        FailureCase{{"chop", "sub"}, "\"sub\" is a folder, not a file to chop."},
        FailureCase{{"chop", "f.bin", "-d", "gone"}, "gone: No such file or directory"},
        FailureCase{{"chop", "f.bin", "-d", "f.bin"}, "\"f.bin\" is a file, not a folder."},
        FailureCase{{"chop", "f.bin", "-s", "0"},
                    "Max File Size to Create must be at least 1 byte; 0 cannot make any files."},
        FailureCase{{"chop", "f.bin", "-s", "-5"}, "must be at least 1 byte"},
        FailureCase{{"chop", "f.bin", "-s", "8", "-k", "imbedded"},
                    "Max File Size to Create is too small for Name-imbedded Files"},
        FailureCase{{"chop", "f.bin", "-b", "a/b"}, "must be a plain name"},
        FailureCase{{"join", "none-001.ch1", "-o", "x"}, "File not found."},
        FailureCase{{"join", "s-001.ch1", "-o", "x"},
                    "The piece \"s-002.ch1\" is missing, so the set cannot be joined."},
        FailureCase{{"join", "s-001.ch1", "-o", "s-003.ch1"}, "would replace the piece \"s-003.ch1\""},
        FailureCase{{"join", "s-001.ch1", "-o", "sub"}, "would replace a folder"},
        FailureCase{{"verify", "s-001.ch1"}, "There is no checksum file \"s.ch1.sha256\" beside the pieces"},
        FailureCase{{"list", "gone-001.ch1"}, "File not found."},
        // Its set's counters have at most three characters: "file" is none.
        FailureCase{{"list", "my-file.ch1"},
                    "\"my-file.ch1\" is no piece of a set: no file named like \"my-???.ch1\" lies beside it."}));

TEST_F(CliTest, AJoinDoesNotReplaceAnExistingFileUnlessForced)
{
    // 5000 bytes at -s 2K make more than one piece, so the join below reads a real set.
    const std::string bytes = patternBytes(5000);
    writeFile(path("d.bin"), bytes);
    ASSERT_EQ(kestrix({"chop", "d.bin", "--no-checksums", "-s", "2K", "-q"}).status, 0);
    writeFile(path("copy.bin"), "older");

    // Refused with status 1, and copy.bin keeps its older content, so the check comes before any
    // byte is written.
    EXPECT_TRUE(failsWith(kestrix({"join", "d-001.ch1", "-o", "copy.bin"}), 1,
                          "\"copy.bin\" already exists. Give -f to replace it with the joined file."));
    EXPECT_EQ(readFile(path("copy.bin")), "older");

    // With -f the same join succeeds and replaces the file with the source's bytes.
    const Outcome forced = kestrix({"join", "d-001.ch1", "-o", "copy.bin", "-f"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(readFile(path("copy.bin")), bytes);
}

TEST_F(CliTest, AChopDoesNotReplaceAnOlderSetUnlessForced)
{
    writeFile(path("d.bin"), patternBytes(6000, 1));
    // 6000 bytes at 1000 per simple piece make six pieces, d-001 to d-006, which matches the "6
    // files" below.
    ASSERT_EQ(kestrix({"chop", "d.bin", "--no-checksums", "-s", "1000", "-q"}).status, 0);
    const std::string older = readFile(path("d-001.ch1"));
    const std::string bytes = patternBytes(2500, 2);
    writeFile(path("d.bin"), bytes);

    // The message names five of the files and counts the rest as "1 more".
    EXPECT_TRUE(failsWith(kestrix({"chop", "d.bin", "--no-checksums", "-s", "1000"}), 1,
                          "already holds 6 files of this set's names: \"d-001.ch1\", \"d-002.ch1\", \"d-003.ch1\", "
                          "\"d-004.ch1\", \"d-005.ch1\" and 1 more. Give -f to replace them with the new set."));
    // The refused chop leaves the older first piece as it was.
    EXPECT_EQ(readFile(path("d-001.ch1")), older);

    // Replacing the set takes its older pieces past the new last one too:
    // a join would otherwise read them as part of it.
    ASSERT_EQ(kestrix({"chop", "d.bin", "--no-checksums", "-s", "1000", "-f", "-q"}).status, 0);
    // 2500 bytes make three new pieces, and the forced chop also removes d-004 to d-006.
    EXPECT_EQ(entries(), (std::vector<std::string>{"d-001.ch1", "d-002.ch1", "d-003.ch1", "d.bin"}));
    ASSERT_EQ(kestrix({"join", "d-001.ch1", "-o", "copy.bin"}).status, 0);
    // The join reads only the three new pieces and gives back the new source.
    EXPECT_EQ(readFile(path("copy.bin")), bytes);
}

TEST_F(CliTest, AForeignChecksumFileIsReplacedOnlyWhenForced)
{
    writeFile(path("d.bin"), patternBytes(3000));
    // A line laid out like sha256sum output, 64 hex digits, two spaces and a name, but naming a
    // file that is not in this set.
    const std::string list = "0123456789012345678901234567890123456789012345678901234567890123  other.iso\n";
    writeFile(path("d.ch1.sha256"), list);

    // The chop is refused because of the foreign file alone. The entries check then shows that no
    // piece was written either.
    EXPECT_TRUE(failsWith(kestrix({"chop", "d.bin", "-s", "1K", "--checksums"}), 1,
                          "The destination folder holds \"d.ch1.sha256\", which is not the checksum file of this set. "
                          "Give -f to replace it"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"d.bin", "d.ch1.sha256"}));

    ASSERT_EQ(kestrix({"chop", "d.bin", "-s", "1K", "--checksums", "-f", "-q"}).status, 0);
    // With -f the file is rewritten, and verify accepts the set against it.
    EXPECT_NE(readFile(path("d.ch1.sha256")), list);
    EXPECT_EQ(kestrix({"verify", "d-002.ch1"}).status, 0);
}

TEST_F(CliTest, ADamagedPieceFailsVerifyAndJoinAndNothingIsJoined)
{
    // 3,000,000 bytes at -s 1M make three pieces.
    writeFile(path("big.bin"), patternBytes(3'000'000));
    ASSERT_EQ(kestrix({"chop", "big.bin", "-s", "1M", "--checksums", "-q"}).status, 0);
    const Outcome good = kestrix({"verify", "big-001.ch1"});
    ASSERT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(good.out, "All 3 pieces match the checksum file \"big.ch1.sha256\".\n");

    {
        // Opens piece 2 for update without truncating it. The enclosing scope closes the stream,
        // so the change is on disk before verify runs.
        std::fstream piece(path("big-002.ch1"), std::ios::in | std::ios::out | std::ios::binary);
        piece.seekp(1000);
        // XOR with 0x5a always changes the byte at offset 1000, whatever it held.
        piece.put('\x5a' ^ readFile(path("big-002.ch1"))[1000]);
    }
    // Verify names the damaged piece and reports that the other two match.
    EXPECT_TRUE(failsWith(kestrix({"verify", "big-001.ch1"}), 1,
                          "The pieces do not all match the checksum file \"big.ch1.sha256\". Damaged or changed "
                          "since the chop: \"big-002.ch1\" 2 other pieces match."));
    // The join checks the pieces against the checksum file before writing, so no copy.bin appears.
    EXPECT_TRUE(failsWith(kestrix({"join", "big-001.ch1", "-o", "copy.bin"}), 1,
                          "These pieces do not match the checksum file \"big.ch1.sha256\""));
    EXPECT_EQ(entries(),
              (std::vector<std::string>{"big-001.ch1", "big-002.ch1", "big-003.ch1", "big.bin", "big.ch1.sha256"}));
}

TEST_F(CliTest, ListShowsTheSetAndWhatAJoinWouldMakeOfIt)
{
    writeFile(path("report.pdf"), patternBytes(2500));
    // With -k imbedded, the pieces take the .ch2 extension.
    ASSERT_EQ(kestrix({"chop", "report.pdf", "-s", "1000", "-k", "imbedded", "--checksums", "-q"}).status, 0);
    // Listing starts from the middle piece and still finds the whole set.
    const Outcome listed = kestrix({"list", "report-002.ch2"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // The piece sizes add to 2,513, while the join gives 2,500 bytes. Thirteen bytes of the pieces
    // are therefore not source data. The output name comes from the pieces, and since report.pdf
    // exists, the listing warns that a join replaces it only with -f.
    EXPECT_EQ(listed.out,
              "Set:        report-???.ch2\n"
              "Kind:       Name-imbedded Files\n"
              "Listed:     3 files\n"
              "  report-001.ch2  1,000\n"
              "  report-002.ch2  1,000\n"
              "  report-003.ch2    513\n"
              "Checksums:  report.ch2.sha256\n"
              "Recovery:   none\n"
              "Output:     \"report.pdf\", which exists: a join replaces it only with -f\n"
              "Join:       3 pieces, 2,500 bytes, verified against \"report.ch2.sha256\"\n");

    // With a piece gone, the listing still exits 0 and reports the join as refused. The checksum
    // file is what names the missing piece.
    std::filesystem::remove(path("report-002.ch2"));
    const Outcome gap = kestrix({"list", "report-001.ch2"});
    ASSERT_EQ(gap.status, 0) << gap.err;
    EXPECT_NE(gap.out.find("Join:       refused. The checksum file \"report.ch2.sha256\" lists pieces that are not "
                           "beside the others: \"report-002.ch2\""),
              std::string::npos)
        << gap.out;
}

TEST_F(CliTest, OutputThatCannotBeWrittenFailsTheRun)
{
    writeFile(path("d-001.ch1"), "abc");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list", "d-001.ch1"}, std::vector<std::string>{"--version"},
          std::vector<std::string>{"join", "--unchecked", "d-001.ch1", "-o", "copy.bin"}}) {
        // Standard output is /dev/full, where each write fails with ENOSPC, error 28 on Linux. A
        // listing, the version text and a join's summary must each turn that failed write into
        // status 1.
        const Outcome outcome = runKestrix(args, dir.str(), "/dev/full");
        EXPECT_TRUE(failsWith(outcome, 1, "I/O error 28. standard output: No space left on device")) << args[0];
    }
}

TEST_F(CliTest, HelpAndVersionNeedNoDisplay)
{
    const Outcome version = kestrix({"--version"});
    EXPECT_EQ(version.status, 0);
    // String-literal concatenation with the KESTRIX_VERSION macro forms the exact first line.
    EXPECT_EQ(version.out.substr(0, version.out.find('\n')), "kestrix (Kestrix) " KESTRIX_VERSION);
    EXPECT_NE(version.out.find("License GPLv3+"), std::string::npos) << version.out;
    for (const char* command : {"chop", "join", "verify", "list"}) {
        const Outcome help = kestrix({command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        // Each subcommand's help starts with its own usage line and goes only to standard output.
        EXPECT_EQ(help.out.rfind("Usage: kestrix " + std::string(command) + " ", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("-h, --help"), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "");
    }
    const Outcome chopHelp = kestrix({"chop", "-h"});
    // Only the chop help is checked for its full set of long options.
    for (const char* option : {"--size=SIZE", "--pieces=PIECES", "--kind=KIND", "--directory=DIR", "--base=BASE",
                               "--checksums", "--force", "--quiet", "--no-flush"})
        EXPECT_NE(chopHelp.out.find(option), std::string::npos) << option;
}

TEST_F(CliTest, AChopOverASingleExistingPieceIsRefusedUnlessForced)
{
    // One file of the set's names is as much the user's as six.
    writeFile(path("d-001.ch1"), "an earlier piece");
    writeFile(path("d.bin"), patternBytes(500, 3));
    // A single existing file of the set's names is enough to refuse the chop, and the error line
    // names it.
    EXPECT_TRUE(failsWith(kestrix({"chop", "d.bin", "-s", "1000"}), 1, "\"d-001.ch1\""));
    EXPECT_EQ(readFile(path("d-001.ch1")), "an earlier piece");
    EXPECT_EQ(entries(), (std::vector<std::string>{"d-001.ch1", "d.bin"}));
    // With -f, the new 500-byte source fits in one piece, which replaces the old d-001.ch1.
    ASSERT_EQ(kestrix({"chop", "d.bin", "-s", "1000", "-f", "-q"}).status, 0);
    EXPECT_EQ(readFile(path("d-001.ch1")), patternBytes(500, 3));
}

// A chop writes its checksum file unless asked not to, and a join of a set
// without one that may lack a last piece is refused unless --unchecked.
TEST_F(CliTest, ASetThatCannotBeShownCompleteJoinsOnlyWithUnchecked)
{
    writeFile(path("d.bin"), patternBytes(3000));
    // No checksum option was given, yet d.ch1.sha256 appears beside the pieces.
    ASSERT_EQ(kestrix({"chop", "d.bin", "-s", "1000", "-q"}).status, 0);
    EXPECT_EQ(entries(), (std::vector<std::string>{"d-001.ch1", "d-002.ch1", "d-003.ch1", "d.bin", "d.ch1.sha256"}));
    // The checksum file names the chopped file: no -o needed.
    std::filesystem::create_directory(path("out"));
    // Only -d is given, and the joined file takes the name d.bin under out.
    const Outcome named = kestrix({"join", "d-001.ch1", "-d", "out"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(readFile(path("out/d.bin")), readFile(path("d.bin")));
    // The checksum file finds the lost last piece by name.
    const std::string last = readFile(path("d-003.ch1"));
    std::filesystem::remove(path("d-003.ch1"));
    // The checksum file lists d-003, so its absence is named.
    EXPECT_TRUE(failsWith(kestrix({"join", "d-001.ch1", "-o", "copy.bin"}), 1, "\"d-003.ch1\""));

    // Without it, the join cannot tell.
    ASSERT_EQ(kestrix({"chop", "d.bin", "-s", "1000", "--no-checksums", "-f", "-q"}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(path("d.ch1.sha256")));
    std::filesystem::remove(path("d-003.ch1"));
    // With no checksum file, losing the last piece leaves a set that looks complete. The join
    // refuses, and a second run checks that the same refusal suggests --unchecked.
    EXPECT_TRUE(
        failsWith(kestrix({"join", "d-001.ch1", "-o", "copy.bin"}), 1, "cannot tell whether a last piece is missing"));
    EXPECT_TRUE(failsWith(kestrix({"join", "d-001.ch1", "-o", "copy.bin"}), 1, "Give --unchecked"));
    EXPECT_FALSE(std::filesystem::exists(path("copy.bin")));
    // With the last piece back, --unchecked joins, and its summary says the join was unchecked.
    writeFile(path("d-003.ch1"), last);
    const Outcome unchecked = kestrix({"join", "d-001.ch1", "-o", "copy.bin", "--unchecked"});
    ASSERT_EQ(unchecked.status, 0) << unchecked.err;
    EXPECT_NE(unchecked.out.find("Unchecked"), std::string::npos) << unchecked.out;
    EXPECT_EQ(readFile(path("copy.bin")), readFile(path("d.bin")));
    // Conflicting options are a usage error with status 2, before any file is looked at.
    EXPECT_TRUE(failsWith(kestrix({"chop", "d.bin", "--checksums", "--no-checksums"}), 2,
                          "--checksums and --no-checksums cannot be given together"));
}

// A header naming a hidden file joins under the name without its dots, and
// the join says so.
TEST_F(CliTest, AHiddenNameInTheHeaderJoinsVisible)
{
    writeFile(path(".bashrc"), "alias ll='ls -l'\n");
    // -b rc sets the pieces' names, while the header inside them keeps ".bashrc".
    ASSERT_EQ(kestrix({"chop", ".bashrc", "-s", "100", "-k", "imbedded", "-b", "rc", "-q"}).status, 0);
    std::filesystem::create_directory(path("out"));
    const Outcome joined = kestrix({"join", "rc-001.ch2", "-d", "out"});
    ASSERT_EQ(joined.status, 0) << joined.err;
    // The notice goes to standard error, and the joined file is named bashrc.
    EXPECT_NE(joined.err.find("\".bashrc\", a hidden name; \"bashrc\" is proposed instead"), std::string::npos)
        << joined.err;
    EXPECT_EQ(entries("out"), std::vector<std::string>{"bashrc"});
}
