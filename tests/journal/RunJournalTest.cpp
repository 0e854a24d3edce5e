// SPDX-License-Identifier: GPL-3.0-or-later
// The chop's journal: what is written reads back the same, and a record
// torn or spoilt by a kill ends what is trusted.
#include "RunJournal.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace kestrix;
using namespace kestrix::testing;

namespace {

JournalRequest sampleRequest(bool digests)
{
    JournalRequest request;
    request.tag = "ab12cd34ef56";
    request.source = FileIdentity{2049, 1234567};
    // 123,456,789,012 needs more than 32 bits, so a field or parse that narrowed the size to 32
    // bits would not read back equal.
    request.sourceSize = 123'456'789'012;
    // About 1.7e18 ns still fits an int64 (limit about 9.22e18) but not 32 bits, so this checks
    // that the full width of the change time survives.
    request.sourceChangedNs = 1'700'000'000'123'456'789;
    request.maxSize = 1'400'000;
    request.kind = PieceKind::NameImbedded;
    // Spaces, a line break, a "|" and bytes of another script: none may
    // break a record.
    request.base = "my file|x\nb\xc3\xa9";
    request.destination = "/media/stick/a b";
    request.digests = digests;
    return request;
}

// 64 lower-case hex characters, the length of a SHA-256 digest written in hex.
const std::string kSha = std::string(64, 'a');

// Puts the request record first and then one record per piece, in the given order, which is the
// layout parseJournal reads.
std::string journalOf(const JournalRequest& request, const std::vector<JournalPiece>& pieces)
{
    std::string text = makeRequestRecord(request);
    for (const JournalPiece& piece : pieces)
        text += makePieceRecord(piece);
    return text;
}

} // namespace

TEST(RunJournal, RecordsReadBackAsWritten)
{
    for (const bool digests : {false, true}) {
        const JournalRequest request = sampleRequest(digests);
        const std::vector<JournalPiece> pieces = {{1, 1'400'000, digests ? kSha : ""},
                                                  {2, 17, digests ? std::string(64, '0') : ""}};
        const std::string text = journalOf(request, pieces);
        const std::optional<JournalContents> read = parseJournal(text);
        ASSERT_TRUE(read) << digests;
        EXPECT_EQ(read->request, request);
        EXPECT_EQ(read->pieces, pieces);
        // There is one end offset per record, so two pieces give three ends: the first falls where
        // the request record stops and the last at the whole text's length.
        ASSERT_EQ(read->ends.size(), 3u);
        EXPECT_EQ(read->ends.back(), std::int64_t(text.size()));
        EXPECT_EQ(read->ends.front(), std::int64_t(makeRequestRecord(request).size()));
    }
}

TEST(RunJournal, ATornOrSpoiltRecordEndsWhatIsTrusted)
{
    const JournalRequest request = sampleRequest(true);
    const std::string good = journalOf(request, {{1, 10, kSha}, {2, 10, kSha}});
    const std::string third = makePieceRecord({3, 10, kSha});
    // Every cut of the last record, its line end included, leaves two pieces.
    for (std::size_t cut = 0; cut < third.size(); ++cut) {
        const std::optional<JournalContents> read = parseJournal(good + third.substr(0, cut));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->pieces.size(), 2u) << cut;
    }
    struct Case {
        const char* what;
        std::string tail;
    };
    std::string flipped = third;
    // The eighth character becomes '2' if it was '1' and '1' otherwise, so it surely changes while
    // the length and the stored CRC stay as written.
    flipped[7] = flipped[7] == '1' ? '2' : '1';
    const std::vector<Case> cases = {
        {"a byte changed under its CRC", flipped},
        {"a piece out of order", makePieceRecord({4, 10, kSha})},
        {"a piece again", makePieceRecord({2, 10, kSha})},
        {"no digest where digests are kept", makePieceRecord({3, 10, ""})},
        {"a negative size", makePieceRecord({3, -1, kSha})},
        {"garbage", "piece=3 size=10|zzzzzzzz\n"},
    };
    for (const Case& c : cases) {
        // A good fourth record follows each spoilt tail: parsing must stop at the spoilt record
        // rather than skip it, so only the two pieces before it count.
        const std::optional<JournalContents> read = parseJournal(good + c.tail + makePieceRecord({4, 10, kSha}));
        ASSERT_TRUE(read) << c.what;
        EXPECT_EQ(read->pieces.size(), 2u) << c.what;
    }
}

TEST(RunJournal, WithoutAWholeFirstRecordThereIsNoJournal)
{
    const std::string first = makeRequestRecord(sampleRequest(false));
    EXPECT_FALSE(parseJournal(""));
    // Dropping the final character (its line end) leaves a torn first record, which is as good as
    // none.
    EXPECT_FALSE(parseJournal(first.substr(0, first.size() - 1)));
    // Piece records with no request record before them are not a journal.
    EXPECT_FALSE(parseJournal(makePieceRecord({1, 10, ""})));
    // A first record of another version is no journal of ours.
    std::string other = first;
    // "kestrix-journal=1" is 17 characters long, so only the version digit changes.
    other.replace(other.find("kestrix-journal=1"), 17, "kestrix-journal=2");
    EXPECT_FALSE(parseJournal(other));
}

TEST(RunJournal, IsHeldWhileARunLivesAndGoesWithIt)
{
    TempFolder dir;
    const std::string folder = dir.path().string();
    const JournalRequest request = sampleRequest(false);
    {
        RunJournal journal(folder, "data.ch1", request, true, folder + "/data-001.ch1");
        journal.record({1, 10, ""});
        EXPECT_TRUE(std::filesystem::exists(dir.path() / journalNameOf("data.ch1")));
        // A live run's journal is not offered to another run, nor removed.
        EXPECT_FALSE(readJournal(folder, "data.ch1"));
        removeJournal(folder, "data.ch1");
        EXPECT_TRUE(std::filesystem::exists(dir.path() / journalNameOf("data.ch1")));
    }
    // The destructor removed the journal once the run's scope ended.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / journalNameOf("data.ch1")));
}

TEST(RunJournal, AContinuedJournalIsCutBackToThePiecesKept)
{
    TempFolder dir;
    const std::string folder = dir.path().string();
    const std::string path = (dir.path() / journalNameOf("data.ch1")).string();
    const JournalRequest request = sampleRequest(false);
    // As a killed run leaves it: three pieces and a torn fourth.
    std::ofstream(path, std::ios::binary)
        << journalOf(request, {{1, 10, ""}, {2, 10, ""}, {3, 10, ""}}) + makePieceRecord({4, 10, ""}).substr(0, 5);
    const std::optional<JournalContents> found = readJournal(folder, "data.ch1");
    ASSERT_TRUE(found);
    ASSERT_EQ(found->pieces.size(), 3u);
    {
        // The result below shows that only piece 1 of the three found survives, and the new 7-byte
        // piece 2 is written after it.
        RunJournal journal(folder, *found, 1, true);
        journal.record({2, 7, ""});
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::optional<JournalContents> now = parseJournal(text);
        ASSERT_TRUE(now);
        EXPECT_EQ(now->pieces, (std::vector<JournalPiece>{{1, 10, ""}, {2, 7, ""}}));
    }
    // A continued journal is also removed when its RunJournal goes.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(RunJournal, ALinkUnderItsNameIsNeitherReadNorFollowed)
{
    TempFolder dir;
    const std::string folder = dir.path().string();
    const std::filesystem::path target = dir.path() / "target";
    std::ofstream(target, std::ios::binary) << journalOf(sampleRequest(false), {{1, 10, ""}});
    // The journal's name is a link to a file that holds a valid journal.
    std::filesystem::create_symlink(target, dir.path() / journalNameOf("data.ch1"));
    EXPECT_FALSE(readJournal(folder, "data.ch1"));
    {
        // Creating and dropping a journal under the linked name leaves the target's bytes and size
        // as they were, so nothing was written or removed through the link.
        RunJournal journal(folder, "data.ch1", sampleRequest(false), false, folder + "/data-001.ch1");
    }
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(std::filesystem::file_size(target), journalOf(sampleRequest(false), {{1, 10, ""}}).size());
}

TEST(RunJournal, AJoinsRecordsReadBackWithTheSetAndTheCheckFilesDigests)
{
    JournalRequest request = sampleRequest(true);
    request.operation = "join";
    request.set = std::string(64, 'c');
    // SHA-256 for our own checksum files; CRC32 and MD5 for other tools'.
    const std::vector<JournalPiece> pieces = {{1, 16, kSha},
                                              {2, 16, std::string(8, 'e')},
                                              {3, 5, std::string(32, 'f')}};
    // One journal holds 64-, 8- and 32-character lower-case hex digests side by side, and all of
    // them parse.
    const std::optional<JournalContents> read = parseJournal(journalOf(request, pieces));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->request, request);
    EXPECT_EQ(read->pieces, pieces);
    struct Case {
        const char* what;
        std::string digest;
    };
    // Each bad digest sits in the second piece record: odd length, too short, upper case, too
    // long. That record ends what is trusted, so only piece 1 remains.
    for (const Case& c : std::vector<Case>{{"odd", std::string(33, 'a')},
                                           {"too short", "abcd"},
                                           {"upper case", std::string(32, 'A')},
                                           {"too long", std::string(130, 'a')}}) {
        const std::optional<JournalContents> spoilt =
            parseJournal(journalOf(request, {{1, 16, kSha}, {2, 16, c.digest}}));
        ASSERT_TRUE(spoilt) << c.what;
        EXPECT_EQ(spoilt->pieces.size(), 1u) << c.what;
    }
    // A set word that is no digest spoils the first record.
    request.set = "C0FFEE";
    // Six characters, in upper case: the request record itself is refused, so no journal parses.
    EXPECT_FALSE(parseJournal(makeRequestRecord(request)));
}

TEST(RunJournal, ATagThatIsNoPlainNameSpoilsTheFirstRecord)
{
    // The tag names the staged files a resumed run takes over: a journal
    // planted with a path there is no journal.
    const std::vector<std::string> tags = {"../../etc", "a/b", "ABC", std::string(33, 'a'), std::string("a\0b", 3)};
    // Covers path parts, upper case, 33 characters and an embedded NUL; the NUL case is built with
    // an explicit length of 3 so the NUL is kept.
    for (const std::string& tag : tags) {
        JournalRequest request = sampleRequest(false);
        request.tag = tag;
        EXPECT_FALSE(parseJournal(makeRequestRecord(request))) << tag;
    }
    // The unchanged sample tag parses, so each refusal above comes from the tag alone.
    EXPECT_TRUE(parseJournal(makeRequestRecord(sampleRequest(false))));
}
