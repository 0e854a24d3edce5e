// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small piece sets with recovery data in a temporary folder, and par2 run
// directly to check what the program wrote.
#include "Errors.h"
#include "FindTool.h"
#include "MessageText.h"
#include "PathParts.h"
#include "RecoveryFiles.h"
#include "RecoveryWriter.h"
#include "ScopedEnv.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrix::testing {

// Every entry of a folder, hidden ones included, with its bytes: what
// "nothing changed" compares.
inline std::map<std::string, std::string> folderState(const std::string& folder)
{
    std::map<std::string, std::string> state;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        state[entry.path().filename().string()] =
            entry.is_regular_file() ? readFile(entry.path().string()) : std::string("<not a file>");
    return state;
}

inline std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// par2 itself, on the command line as a user runs it; its exit status.
inline int runPar2Directly(const std::vector<std::string>& args, std::string* output = nullptr)
{
    std::vector<std::string> line{findTool("par2")};
    line.insert(line.end(), args.begin(), args.end());
    return runToolCapturing(line, output);
}

struct RecoveryResult {
    RecoveryPlan plan;
    std::vector<std::string> files; // paths, index first
};

// Writes and publishes the recovery data of pieces that have their names,
// the way a chop does it for its staged ones: refused when files of the
// base's names are someone else's; an earlier set of the same base that
// covers any of the pieces is replaced.
inline RecoveryResult writeRecoveryData(const RecoveryRequest& request, OperationObserver* observer = nullptr)
{
    std::set<std::string> pieces;
    for (const RecoveryPiece& piece : request.pieces)
        pieces.insert(piece.name);
    RecoveryWriter writer(request);
    const ExistingRecoveryFiles existing =
        existingRecoveryFiles(request.folder, request.base,
                              [&](const std::string& name) { return pieces.count(name) > 0; });
    if (!existing.foreign.empty())
        throw Refusal("The folder holds " + quotedName(fileNamePart(existing.foreign.front())) +
                      ", which is not recovery data of these pieces, so it will not be replaced."
                      "\r\rMove it away, and retry.");
    Staging staging(request.folder, request.flush, request.faults);
    try {
        writer.write(staging, observer);
    } catch (Cancelled& cancelled) {
        staging.discard(cancelled);
        throw;
    }
    // The volumes first, the index last; this set's earlier files of the
    // same names are replaced.
    Publication how;
    for (const std::string& path : existing.ofThisSet)
        how.mayReplace.push_back(fileNamePart(path));
    how.trailing = writer.files().size() - 1;
    staging.publish(how);
    std::set<std::string> written;
    for (const std::string& path : writer.files())
        written.insert(fileNamePart(path));
    for (const std::string& path : existing.ofThisSet)
        if (!written.count(fileNamePart(path)))
            std::filesystem::remove(path);
    return RecoveryResult{writer.plan(), writer.files()};
}

// A set of `count` pieces of `size` bytes (the last one `lastSize`) named
// BASE-001.ch1 ...; the bytes differ from piece to piece.
struct SmallSet {
    std::string folder;
    std::string base = "data";
    std::vector<std::string> names;
    std::map<std::string, std::string> bytes;

    SmallSet(std::string folder_, std::size_t count, std::size_t size, std::size_t lastSize,
             std::string base_ = "data") :
        folder(std::move(folder_)), base(std::move(base_))
    {
        for (std::size_t i = 1; i <= count; ++i) {
            char counter[16];
            std::snprintf(counter, sizeof counter, "%03zu", i);
            const std::string name = base + "-" + counter + ".ch1";
            const std::string content = patternBytes(i == count ? lastSize : size, std::uint32_t(i * 7 + size));
            writeFile(folder + "/" + name, content);
            names.push_back(name);
            bytes[name] = content;
        }
    }

    RecoveryRequest request(int percent) const
    {
        RecoveryRequest request;
        request.folder = folder;
        request.base = base + ".ch1";
        for (const std::string& name : names)
            request.pieces.push_back(RecoveryPiece{name, {}});
        request.percent = percent;
        return request;
    }

    std::string path(std::size_t counter) const { return folder + "/" + names.at(counter - 1); }

    // The piece's bytes with a few changed in its middle.
    void damage(std::size_t counter) const
    {
        std::string content = bytes.at(names.at(counter - 1));
        for (std::size_t i = content.size() / 2; i < content.size() / 2 + 8 && i < content.size(); ++i)
            content[i] = char(~content[i]);
        writeFile(path(counter), content);
    }

    void expectIntact() const
    {
        for (const std::string& name : names)
            EXPECT_EQ(readFile(folder + "/" + name), bytes.at(name)) << name;
    }
};

// An observer that cancels once par2 has reported `after` progress calls.
struct CancelAfter : OperationObserver {
    explicit CancelAfter(int after_) : after(after_) {}
    int after;
    int calls = 0;
    void progress(std::int64_t, std::int64_t, const std::string&) override { ++calls; }
    bool cancelRequested() override { return calls >= after; }
};

} // namespace kestrix::testing
