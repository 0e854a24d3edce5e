// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChopFile.h"
#include "Errors.h"
#include "SetKind.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

// Lists the set that holds the selected file, then recognises its kind from that listing together
// with the selected path.
SetKind kindOf(const std::string& selected)
{
    return recogniseKind(listPieceSet(selected), selected);
}

} // namespace

// Whichever piece is selected, the header must be read from the first piece. Every selection
// therefore yields the 11-byte header and the name `data.bin`.
TEST(SetKind, TheHeaderComesFromTheFirstPieceWhicheverIsSelected)
{
    TempFolder dir;
    writeFile(dir / "data.bin", patternBytes(50));
    chopFile(ChopRequest{dir / "data.bin", dir.str(), "data", 20, PieceKind::NameImbedded, CopyMode::Auto});
    for (const char* selected : {"data-001.ch2", "data-002.ch2", "data-003.ch2"}) {
        SCOPED_TRACE(selected);
        const SetKind kind = kindOf(dir / selected);
        EXPECT_EQ(kind.kind, PieceKind::NameImbedded);
        EXPECT_EQ(kind.headerLength, 11);
        EXPECT_EQ(kind.proposedName, "data.bin");
    }
}

// Only a lowercase `.ch2` whose bytes contain the `$$$` marker counts as name-imbedded. `.CH2`,
// `.ch1` and a mere `$$` all fall back to simple.
TEST(SetKind, OnlyALowerCaseCh2WithAHeaderIsNameImbedded)
{
    TempFolder dir;
    struct Case {
        const char* name;
        const char* bytes;
        PieceKind kind;
    } cases[] = {
        {"a-001.ch2", "a.bin$$$data", PieceKind::NameImbedded},
        {"b-001.CH2", "b.bin$$$data", PieceKind::Simple},
        {"c-001.ch1", "c.bin$$$data", PieceKind::Simple},
        {"d-001.ch2", "no header $$ here", PieceKind::Simple},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / c.name, c.bytes);
        EXPECT_EQ(kindOf(dir / c.name).kind, c.kind);
    }
}

TEST(SetKind, AHeaderNameThatIsNoPlainFileNameIsNotProposed)
{
    TempFolder dir;
    // The literal is split so that `b` is not read as a further hex digit of the `\x01` escape.
    const char* hostile[] = {"../x",
                             "/etc/passwd",
                             "a\x01"
                             "b",
                             "",
                             "..",
                             "sub\\x"};
    // Each such name still marks the set as name-imbedded, but nothing is proposed and
    // `unsafeHeaderName` is set.
    for (const char* name : hostile) {
        SCOPED_TRACE(name);
        writeFile(dir / "h-001.ch2", std::string(name) + "$$$data");
        const SetKind kind = kindOf(dir / "h-001.ch2");
        EXPECT_EQ(kind.kind, PieceKind::NameImbedded);
        EXPECT_TRUE(kind.proposedName.empty());
        EXPECT_TRUE(kind.unsafeHeaderName);
    }
}

TEST(SetKind, A1252HeaderNameIsShownAsUtf8)
{
    TempFolder dir;
    // The single-byte header characters must come back as their two-byte UTF-8 forms in the
    // proposed name.
    writeFile(dir / "r-001.ch2", "r\xe9sum\xe9.doc$$$data");
    EXPECT_EQ(kindOf(dir / "r-001.ch2").proposedName, "r\xc3\xa9sum\xc3\xa9.doc");
}

// An empty `.ch2` has no header to read, so recognising it raises `FileError` instead of returning
// a kind.
TEST(SetKind, AnEmptyCh2CannotBeReadBeyondItsEnd)
{
    TempFolder dir;
    writeFile(dir / "e-001.ch2", "");
    try {
        kindOf(dir / "e-001.ch2");
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_STREQ(error.what(), "Read beyond end of file");
    }
}
