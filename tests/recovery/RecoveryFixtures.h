#pragma once
// Small piece sets with recovery data in a temporary folder, and par2 run
// directly to check what the program wrote.
#include "ChildRun.h"
#include "Errors.h"
#include "Par2Program.h"
#include "Recovery.h"
#include "ScopedEnv.h"
#include "TempFolder.h"
#include "WorkFolder.h"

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
    ChildRun run;
    run.program = par2Program();
    run.args = args;
    run.onLine = [&](std::string_view line) {
        if (output)
            *output += std::string(line) + "\n";
    };
    return runChild(run).status;
}

// A set of `count` pieces of `size` bytes (the last one `lastSize`) named
// BASE-001.ch1 ...; the bytes differ from piece to piece.
struct SmallSet {
    std::string folder;
    std::string base = "data";
    std::vector<std::string> names;
    std::map<std::string, std::string> bytes;

    SmallSet(std::string folder_, std::size_t count, std::size_t size, std::size_t lastSize, std::string base_ = "data")
        : folder(std::move(folder_)), base(std::move(base_))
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
