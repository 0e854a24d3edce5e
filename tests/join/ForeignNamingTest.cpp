// SPDX-License-Identifier: GPL-3.0-or-later
// Other tools' piece names: which form a selected name is read as among the
// names beside it, its place in the set and the joined file's name; and the
// counters of every name the real split writes, widening included.
#include "ArchiveVolumes.h"
#include "ForeignNaming.h"
#include "ForeignSets.h"
#include "RunTool.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> numbered(const std::string& prefix, int from, int to, int width)
{
    std::vector<std::string> names;
    for (int i = from; i <= to; ++i) {
        std::string digits = std::to_string(i);
        if (int(digits.size()) < width)
            digits.insert(0, std::size_t(width) - digits.size(), '0');
        names.push_back(prefix + digits);
    }
    return names;
}

// split's default names in its order, widening included, for `count` pieces.
std::vector<std::string> splitDefaultNames(const std::string& prefix, int count, CounterChars chars,
                                           const std::string& suffix = "")
{
    // The expected names come from ForeignNaming::nameOf, with two counter characters, widening on
    // and the first name at index 0. With letters, the 650 names aa to yz (25 × 26) come first,
    // then zaaa. With digits, 00 to 89 (90 names) come first, then 9000. With hex, 00 to ef (240
    // names) come first, then f000.
    ForeignNaming naming;
    naming.form = SetForm::SplitPieces;
    naming.prefix = prefix;
    naming.suffix = suffix;
    naming.chars = chars;
    naming.width = 2;
    naming.widening = true;
    naming.start = 0;
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(naming.nameOf(i));
    return names;
}

// names is taken by value, so the caller's vector is left untouched and the extended copy is
// returned.
std::vector<std::string> plus(std::vector<std::string> names, const std::vector<std::string>& more)
{
    names.insert(names.end(), more.begin(), more.end());
    return names;
}

} // namespace

// For each case, the selected name joins its neighbours as a folder listing would hold it.
// Recognition must match the expectation, and unrecognised cases stop there. The counter is
// 1-based even for sets that start at 0: data.bin.000 counts 1 and data.bin.002 counts 3.
// pieceName(counter) must give back the selected name.
TEST(ForeignNaming, NamesAreReadAsTheirFormWithCounterAndProposedName)
{
    const std::vector<std::string> volumes = numbered("movie.mkv.", 1, 14, 3);
    const std::vector<std::string> fromZero = numbered("data.bin.", 0, 4, 3);
    const std::vector<std::string> letters = {"xaa", "xab", "xac"};
    struct Case {
        const char* selected;
        std::vector<std::string> beside; // the folder's names; the selected one is added
        bool recognised;
        SetForm form;
        std::int64_t counter;
        const char* proposed;
        const char* kind;
    } cases[] = {
        {"movie.mkv.001", volumes, true, SetForm::NumberedVolumes, 1, "movie.mkv", "Numbered volumes (.001)"},
        {"movie.mkv.009", volumes, true, SetForm::NumberedVolumes, 9, "movie.mkv", "Numbered volumes (.001)"},
        {"movie.mkv.014", plus(volumes, {"movie.mkv", "movie.mkv.sfv"}), true, SetForm::NumberedVolumes, 14,
         "movie.mkv", "Numbered volumes (.001)"},
        {"backup.7z.001", {}, true, SetForm::NumberedVolumes, 1, "backup.7z", "Numbered volumes (.001)"},
        {"site.zip.002", numbered("site.zip.", 1, 3, 3), true, SetForm::NumberedVolumes, 2, "site.zip",
         "Numbered volumes (.001)"},
        {"disk.img.0001", numbered("disk.img.", 1, 3, 4), true, SetForm::NumberedVolumes, 1, "disk.img",
         "Numbered volumes (.0001)"},
        {"data.bin.000", fromZero, true, SetForm::NumberedVolumes, 1, "data.bin", "Numbered volumes (.000)"},
        {"data.bin.002", fromZero, true, SetForm::NumberedVolumes, 3, "data.bin", "Numbered volumes (.000)"},
        // Past the padding: .999, then .1000.
        {"big.iso.1000", numbered("big.iso.", 1, 1002, 3), true, SetForm::NumberedVolumes, 1000, "big.iso",
         "Numbered volumes (.001)"},
        {"big.iso.1001", numbered("big.iso.", 0, 1002, 3), true, SetForm::NumberedVolumes, 1002, "big.iso",
         "Numbered volumes (.000)"},
        {"xaa", letters, true, SetForm::SplitPieces, 1, "", "split pieces (xaa)"},
        {"xab", letters, true, SetForm::SplitPieces, 2, "", "split pieces (xaa)"},
        // The last piece: the one before it lies beside it.
        {"xac", letters, true, SetForm::SplitPieces, 3, "", "split pieces (xaa)"},
        {"xzaab", splitDefaultNames("x", 660, CounterChars::Letters), true, SetForm::SplitPieces, 652, "",
         "split pieces (xaa)"},
        {"xyz", splitDefaultNames("x", 660, CounterChars::Letters), true, SetForm::SplitPieces, 650, "",
         "split pieces (xaa)"},
        {"x00", {"x00", "x01"}, true, SetForm::SplitPieces, 1, "", "split pieces (x00)"},
        {"x9000", splitDefaultNames("x", 95, CounterChars::Digits), true, SetForm::SplitPieces, 91, "",
         "split pieces (x00)"},
        {"file.9001", splitDefaultNames("file.", 95, CounterChars::Digits), true, SetForm::SplitPieces, 92, "file",
         "split pieces (file.00)"},
        // split -x: hex digits, widening after "ef" into "f000".
        {"x0a", {"x00", "x09", "x0b"}, true, SetForm::SplitPieces, 11, "", "split pieces (x00)"},
        {"xef", splitDefaultNames("x", 250, CounterChars::Hex), true, SetForm::SplitPieces, 240, "",
         "split pieces (x00)"},
        {"xf000", splitDefaultNames("x", 250, CounterChars::Hex), true, SetForm::SplitPieces, 241, "",
         "split pieces (x00)"},
        {"img-01", {"img-00", "img-0f", "img-10"}, true, SetForm::SplitPieces, 2, "img", "split pieces (img-00)"},
        {"file.bin.aaa",
         {"file.bin.aab", "file.bin"},
         true,
         SetForm::SplitPieces,
         1,
         "file.bin",
         "split pieces (file.bin.aaa)"},
        {"xaaa", {"xaab", "xaac"}, true, SetForm::SplitPieces, 1, "", "split pieces (xaaa)"},
        {"xaa.part", {"xab.part", "xac.part"}, true, SetForm::SplitPieces, 1, "", "split pieces (xaa.part)"},
        {"log-01.part",
         {"log-00.part", "log-02.part"},
         true,
         SetForm::SplitPieces,
         2,
         "log",
         "split pieces (log-00.part)"},
        {"x001", {"x002", "x003"}, true, SetForm::SplitPieces, 1, "", "split pieces (x001)"},
        {"report-aa", {"report-ab"}, true, SetForm::SplitPieces, 1, "report", "split pieces (report-aa)"},
        {"data_00", {"data_01"}, true, SetForm::SplitPieces, 1, "data", "split pieces (data_00)"},
        {"dataaa", {"dataab", "data"}, true, SetForm::SplitPieces, 1, "data", "split pieces (dataaa)"},
        {"._aa", {"._ab"}, true, SetForm::SplitPieces, 1, "", "split pieces (._aa)"},
        // A control character in the prefix is shown escaped, kept in the
        // names; no name holding one is proposed.
        {"two\nlines.aa", {"two\nlines.ab"}, true, SetForm::SplitPieces, 1, "", "split pieces (two\\nlines.aa)"},
        // split's names need a neighbour: alone, any name would pass.
        {"xaa", {}, false, SetForm::SplitPieces, 0, "", ""},
        {"notes.txt", {"notes.bak", "todo.txt"}, false, SetForm::SplitPieces, 0, "", ""},
        {"movie.mkv.01", {"movie.mkv.03"}, false, SetForm::SplitPieces, 0, "", ""},
        {"movie.mkv", {"movie.mkv.001"}, false, SetForm::SplitPieces, 0, "", ""},
    };
    // The counters follow the widening in splitDefaultNames. xyz is the 650th name, and xzaab
    // comes two after it, at 652. x9000 is the 91st digit name and file.9001 the 92nd. For hex,
    // xef is the 240th name and xf000 the 241st.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        std::vector<std::string> names = c.beside;
        if (std::find(names.begin(), names.end(), c.selected) == names.end())
            names.push_back(c.selected);
        const std::optional<ForeignNaming> naming = recogniseNaming(c.selected, names);
        ASSERT_EQ(naming.has_value(), c.recognised);
        if (!naming)
            continue;
        EXPECT_EQ(naming->form, c.form);
        EXPECT_EQ(naming->counterOf(c.selected), c.counter);
        EXPECT_EQ(naming->proposedName(), c.proposed);
        EXPECT_EQ(naming->kindText(), c.kind);
        EXPECT_EQ(naming->pieceName(c.counter), c.selected);
    }
}

// A stray matches a naming's shape, so looksLikePiece is true, but the naming never writes it, so
// counterOf returns 0. For the numbered volumes, digit suffixes of another width are strays. Names
// with extra text or non-digit suffixes do not look like pieces at all.
TEST(ForeignNaming, ANameOfThePiecesShapeThatIsNoPieceIsAStray)
{
    const std::optional<ForeignNaming> volumes = recogniseNaming("movie.mkv.001", {"movie.mkv.001", "movie.mkv.002"});
    ASSERT_TRUE(volumes);
    for (const char* stray : {"movie.mkv.0002", "movie.mkv.02", "movie.mkv.1"}) {
        EXPECT_TRUE(volumes->looksLikePiece(stray)) << stray;
        EXPECT_EQ(volumes->counterOf(stray), 0) << stray;
    }
    for (const char* other : {"movie.mkv", "movie.mkv.001.bak", "movie.mkv.sfv", "movie.mkv.0x1"})
        EXPECT_FALSE(volumes->looksLikePiece(other)) << other;

    // split's default names never start a two-letter suffix with "z", nor
    // use three letters.
    const std::optional<ForeignNaming> split = recogniseNaming("xaa", {"xaa", "xab"});
    // The naming read from "xaa" has widening on. "xza", "xzz" and "xaaaa" then have the shape but
    // count 0, while "xaaa" and "xorg" are not taken as pieces.
    ASSERT_TRUE(split);
    EXPECT_TRUE(split->widening);
    for (const char* stray : {"xza", "xzz", "xaaaa"}) {
        EXPECT_TRUE(split->looksLikePiece(stray)) << stray;
        EXPECT_EQ(split->counterOf(stray), 0) << stray;
    }
    EXPECT_FALSE(split->looksLikePiece("xaaa"));
    EXPECT_FALSE(split->looksLikePiece("xorg"));
}

// Every name split writes, in the order it writes them, counts 1, 2, 3, ...
// under the naming read from its first piece, across split's widening.
TEST(ForeignNaming, EveryNameTheRealSplitWritesCountsInItsOrder)
{
    // options are added to split's command line. bytes is also the number of pieces, since split
    // is run with "-b 1". first is the name of the first piece.
    struct Case {
        std::vector<std::string> options;
        const char* prefix;
        std::size_t bytes; // one piece a byte
        const char* first;
    } cases[] = {
        {{}, "x", 700, "xaa"}, // ... xyz, xzaaa ...
        {{"-d"}, "x", 1000, "x00"}, // ... x89, x9000 ... x9899, x990000
        {{"-a", "3"}, "notes_", 30, "notes_aaa"},
        {{"-a", "1"}, "p", 26, "pa"},
        {{"--numeric-suffixes=1", "-a", "3"}, "movie.mkv.", 40, "movie.mkv.001"},
        {{"-d", "-a", "3"}, "data.bin.", 12, "data.bin.000"},
        {{"--additional-suffix=.part"}, "", 700, "xaa.part"},
        {{"-d", "--additional-suffix=.part"}, "log-", 95, "log-00.part"},
        {{"-x"}, "x", 300, "x00"}, // ... xef, xf000 ... xf03b
        {{"--hex-suffixes=1", "-a", "3"}, "disk.", 40, "disk.001"},
    };
    // Each case runs the real split in a fresh folder. An empty prefix leaves split's default "x"
    // target, giving names such as "xaa.part".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        TempFolder dir;
        writeFile(dir / "src", patternBytes(c.bytes));
        fs::create_directory(dir / "pieces");
        std::vector<std::string> args = {"split", "-b", "1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(dir / "src");
        if (*c.prefix)
            args.push_back(dir / ("pieces/" + std::string(c.prefix)));
        else
            args.push_back(dir / "pieces/x");
        ASSERT_EQ(runTool(args), 0);

        // The directory lists names in no set order, so the counters are sorted and must then be
        // exactly 1 to n: no gap, no duplicate and no stray 0.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir / "pieces"))
            names.push_back(entry.path().filename().string());
        ASSERT_EQ(names.size(), c.bytes);
        const std::optional<ForeignNaming> naming = recogniseNaming(c.first, names);
        ASSERT_TRUE(naming);
        std::vector<std::int64_t> counters;
        for (const std::string& name : names)
            counters.push_back(naming->counterOf(name));
        std::sort(counters.begin(), counters.end());
        for (std::size_t i = 0; i < counters.size(); ++i)
            ASSERT_EQ(counters[i], std::int64_t(i + 1)) << "no piece counts " << i + 1;
        // Every piece holds the byte at its place in the source.
        const std::string source = readFile(dir / "src");
        // Piece n must hold the source byte at offset n - 1, which confirms that the counter order
        // matches the order split wrote the pieces.
        for (const std::string& name : names)
            ASSERT_EQ(readFile(dir / ("pieces/" + name)), source.substr(std::size_t(naming->counterOf(name) - 1), 1))
                << name;
    }
}

// Some volumes are recognised from their name alone, and their open name keeps the number's width
// and the letter case. For example, "movie.part02.rar" gives "movie.part01.rar", and
// "Movie.PART3.RAR" gives "Movie.PART1.RAR". "tools.a01" is taken only with "tools.arj" beside it.
TEST(ArchiveVolumes, VolumesOfSpannedArchivesAreToldWithTheVolumeToOpen)
{
    struct Case {
        const char* name;
        std::vector<std::string> beside;
        const char* format; // "" for none
        const char* open;
    } cases[] = {
        {"movie.part1.rar", {"movie.part2.rar"}, "RAR", "movie.part1.rar"},
        {"movie.part02.rar", {}, "RAR", "movie.part01.rar"},
        {"Movie.PART3.RAR", {}, "RAR", "Movie.PART1.RAR"},
        {"old.r00", {"old.rar"}, "RAR", "old.rar"},
        {"OLD.R07", {}, "RAR", "OLD.RAR"},
        {"old.rar", {"old.r00", "old.r01"}, "RAR", "old.rar"},
        {"site.z01", {"site.zip"}, "ZIP", "site.zip"},
        {"site.zip", {"site.z01"}, "ZIP", "site.zip"},
        {"big.zx02", {}, "ZIP", "big.zipx"},
        {"tools.a01", {"tools.arj"}, "ARJ", "tools.arj"},
        // An archive of its own, and names that only look alike.
        {"alone.rar", {}, "", ""},
        {"alone.zip", {"other.z01"}, "", ""},
        {"tools.a01", {}, "", ""},
        {"movie.part.rar", {}, "", ""},
        {"movie.mkv.001", {}, "", ""},
        {"backup.7z.001", {}, "", ""},
    };
    // For each recognised volume, the message must name the format followed by " archive", mention
    // "archiver", and quote the volume to open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ArchiveVolume> volume = archiveVolumeOf(c.name, c.beside);
        ASSERT_EQ(volume.has_value(), *c.format != '\0');
        if (!volume)
            continue;
        EXPECT_EQ(volume->format, c.format);
        EXPECT_EQ(volume->openName, c.open);
        const std::string message = archiveVolumeMessage(*volume, c.name);
        EXPECT_NE(message.find(std::string(c.format) + " archive"), std::string::npos) << message;
        EXPECT_NE(message.find("archiver"), std::string::npos) << message;
        EXPECT_NE(message.find("\"" + std::string(c.open) + "\""), std::string::npos) << message;
    }
}
