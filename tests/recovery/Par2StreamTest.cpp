// SPDX-License-Identifier: GPL-3.0-or-later
// The set made while its files are written: the same bytes as the set made
// from the finished files, whatever the blocks it is handed, and no set at
// all when the files are not those announced.
#include "Par2Creator.h"
#include "Par2Stream.h"
#include "RecoveryFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <span>

using namespace kestrix;
using namespace kestrix::testing;
namespace fs = std::filesystem;

namespace {

struct Par2Streaming : ::testing::Test {
    TempFolder dir;
    fs::path made = fs::path(dir.str()) / "made";
    fs::path streamed = fs::path(dir.str()) / "streamed";

    void SetUp() override
    {
        fs::create_directory(made);
        fs::create_directory(streamed);
    }

    Par2Job jobFor(const SmallSet& set, std::uint64_t sliceSize, std::uint32_t recoverySlices,
                   const fs::path& into) const
    {
        Par2Job job;
        for (const std::string& name : set.names)
            job.inputs.push_back(Par2Input{name, set.folder + "/" + name});
        job.sliceSize = sliceSize;
        job.recoverySlices = recoverySlices;
        job.folder = job.shownFolder = into.string();
        job.base = "data.ch1";
        job.flush = Flush::Deferred;
        return job;
    }

    static std::vector<Par2ExpectedFile> announced(const SmallSet& set, bool readBack)
    {
        std::vector<Par2ExpectedFile> files;
        for (const std::string& name : set.names) {
            const std::string& bytes = set.bytes.at(name);
            const std::size_t quick = std::min(bytes.size(), par2::kQuickHashBytes);
            files.push_back(Par2ExpectedFile{name, bytes.size(), par2::md5Of(bytes.data(), quick),
                                             readBack ? set.folder + "/" + name : std::string()});
        }
        return files;
    }

    // Hands each file's bytes in blocks of `block`; `inPlace`: written
    // where space() says, as the chop reads them.
    static void feed(Par2Stream& stream, const SmallSet& set, std::size_t block, bool inPlace = false)
    {
        for (const std::string& name : set.names) {
            const std::string& bytes = set.bytes.at(name);
            for (std::size_t at = 0; at < bytes.size();) {
                std::size_t now = std::min(block, bytes.size() - at);
                if (inPlace) {
                    const std::span<std::byte> space = stream.space(now);
                    ASSERT_FALSE(space.empty());
                    now = space.size();
                    std::memcpy(space.data(), bytes.data() + at, now);
                    stream.add(space.data(), now);
                } else {
                    stream.add(bytes.data() + at, now);
                }
                at += now;
            }
            if (inPlace) {
                EXPECT_TRUE(stream.space(block).empty()) << "space past the end of " << name;
            }
            stream.endFile();
        }
    }
};

} // namespace

TEST_F(Par2Streaming, WritesTheSetThatTheFinishedFilesGive)
{
    struct Case {
        std::size_t count, size, last;
        std::uint64_t sliceSize;
        std::uint32_t recovery;
        std::size_t block; // bytes handed in at a time
        std::size_t memoryCap; // 0: the machine's; small: further passes over the files
        bool readBack; // files' MD5s read back once complete
        bool inPlace = false; // the bytes written where the stream says
    };
    const Case cases[] = {
        {4, 1000, 1000, 1000, 2, 1000, 0, false}, // one slice a file
        {5, 3000, 1234, 500, 7, 333, 0, false}, // short last slice, blocks across slices
        {3, 40000, 20000, 1024, 30, 65536, 0, false}, // quick hashes over many slices, batches across files
        {3, 40000, 20000, 1024, 30, 4096, 0, true}, // the MD5s from the files
        {12, 300000, 1000, 60000, 8, 65536, 0, true}, // files read back side by side, in several reads
        {4, 2000, 600, 200, 12, 999, 6 * 200 + 128 * 200, false}, // groups of exponents, more passes
        {5, 3000, 1234, 500, 7, 333, 0, false, true}, // in place, blocks cut at the slices' ends
        {3, 40000, 20000, 1024, 30, 65536, 0, true, true}, // in place, the MD5s from the files
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " files of " + std::to_string(c.size) + ", slice " +
                     std::to_string(c.sliceSize));
        fs::remove_all(dir / "set");
        for (const fs::path& folder : {made, streamed})
            for (const auto& entry : fs::directory_iterator(folder))
                fs::remove(entry.path());
        fs::create_directory(dir / "set");
        const SmallSet set(dir / "set", c.count, c.size, c.last);

        Par2Job fromFiles = jobFor(set, c.sliceSize, c.recovery, made);
        fromFiles.memoryCap = c.memoryCap;
        const Par2Created expected = createPar2(fromFiles);

        Par2Stream stream(announced(set, c.readBack), c.sliceSize, c.recovery, c.memoryCap);
        feed(stream, set, c.block, c.inPlace);
        ASSERT_TRUE(stream.finish());
        const Par2Created created = stream.write(jobFor(set, c.sliceSize, c.recovery, streamed), nullptr);
        EXPECT_EQ(created.passes, expected.passes);
        ASSERT_EQ(created.names, expected.names);
        for (const std::string& name : created.names)
            EXPECT_TRUE(readFile((streamed / name).string()) == readFile((made / name).string())) << name;
    }
}

TEST_F(Par2Streaming, FilesUnlikeThoseAnnouncedGiveNoSet)
{
    fs::create_directory(dir / "set");
    const SmallSet set(dir / "set", 3, 2000, 1500);
    struct Case {
        const char* what;
        std::function<void(std::vector<Par2ExpectedFile>&)> announce;
    };
    const Case cases[] = {
        {"other first bytes", [](auto& files) { files[1].quickHash[0] ^= 1; }},
        {"a file longer", [](auto& files) { files[2].length -= 10; }},
        {"a file shorter", [](auto& files) { files[0].length += 10; }},
        {"a file more", [](auto& files) { files.pop_back(); }},
        {"a file fewer",
         [](auto& files) {
             files.push_back(Par2ExpectedFile{"data-004.ch1", 100, par2::md5Of("", 0), ""});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Par2ExpectedFile> files = announced(set, false);
        c.announce(files);
        Par2Stream stream(files, 500, 4);
        feed(stream, set, 700);
        EXPECT_FALSE(stream.finish());
    }
}
