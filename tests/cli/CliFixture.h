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
// output, and on standard error one line "kestrix: ..." holding `says`; a
// usage error (2) adds the line that points to the help.
inline ::testing::AssertionResult failsWith(const Outcome& outcome, int status, const std::string& says)
{
    if (outcome.status != status)
        return ::testing::AssertionFailure() << "status " << outcome.status << ", not " << status
                                             << "; stderr: " << outcome.err;
    if (!outcome.out.empty())
        return ::testing::AssertionFailure() << "stdout is not empty: " << outcome.out;
    const std::string& err = outcome.err;
    const std::size_t end = err.find('\n');
    if (err.rfind("kestrix: ", 0) != 0 || end == std::string::npos)
        return ::testing::AssertionFailure() << "not a 'kestrix: ' line: " << err;
    const std::string rest = err.substr(end + 1);
    const bool restRight = status == 2 ? rest.rfind("Try 'kestrix", 0) == 0 &&
                                             rest.find('\n') == rest.size() - 1
                                       : rest.empty();
    if (!restRight)
        return ::testing::AssertionFailure() << "more than the message: " << err;
    if (err.substr(0, end).find(says) == std::string::npos)
        return ::testing::AssertionFailure() << "the message does not say '" << says << "': " << err;
    return ::testing::AssertionSuccess();
}

inline std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace kestrix::testing
