// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A temporary folder to run kestrix in, and what its answers must look like.
#include "RunKestrix.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrix::testing {

struct CliTest : ::testing::Test {
    TempFolder dir;

    Outcome kestrix(const std::vector<std::string>& args)
    {
        Outcome outcome = runKestrix(args, dir.str());
        EXPECT_FALSE(outcome.timedOut) << "kestrix did not end";
        return outcome;
    }

    std::string path(const std::string& name) const { return dir / name; }

    // Every entry of the folder, hidden ones included, sorted.
    std::vector<std::string> entries(const std::string& sub = std::string()) const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(sub.empty() ? dir.path() : dir.path() / sub))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A failure as the command line reports it: the status, nothing on standard
// output, and on standard error its sentences, each a line "kestrix: ...",
// one of them holding `says`; a usage error (2) adds the line that points
// to the help.
inline ::testing::AssertionResult failsWith(const Outcome& outcome, int status, const std::string& says)
{
    if (outcome.status != status)
        return ::testing::AssertionFailure()
               << "status " << outcome.status << ", not " << status << "; stderr: " << outcome.err;
    if (!outcome.out.empty())
        return ::testing::AssertionFailure() << "stdout is not empty: " << outcome.out;
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < outcome.err.size();) {
        const std::size_t end = outcome.err.find('\n', start);
        if (end == std::string::npos)
            return ::testing::AssertionFailure() << "an unended line: " << outcome.err;
        lines.push_back(outcome.err.substr(start, end - start));
        start = end + 1;
    }
    if (status == 2 && (lines.empty() || lines.back().rfind("Try 'kestrix", 0) != 0))
        return ::testing::AssertionFailure() << "no line pointing to the help: " << outcome.err;
    if (status == 2)
        lines.pop_back();
    if (lines.empty())
        return ::testing::AssertionFailure() << "no message: " << outcome.err;
    bool said = false;
    for (const std::string& line : lines) {
        if (line.rfind("kestrix: ", 0) != 0)
            return ::testing::AssertionFailure() << "more than the message: " << outcome.err;
        said = said || line.find(says) != std::string::npos;
    }
    if (!said)
        return ::testing::AssertionFailure() << "the message does not say '" << says << "': " << outcome.err;
    return ::testing::AssertionSuccess();
}

inline std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace kestrix::testing
