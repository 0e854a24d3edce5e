// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds every file of the given folders (or the given files) to a fuzz
// target's entry, in name order: the seed corpus as a plain test, in builds
// without libFuzzer.
//
//   replay_TARGET [--outcomes FILE] [--print] FOLDER|FILE...
//
// With --outcomes, each input's outcome (fuzzOutcome) must be the one FILE
// writes down for it, as lines "NAME: OUTCOME" ("#" starts a comment line);
// an input without a line, or a line without an input, fails too. --print
// writes each input's outcome in that form, for a new seed's line.
#include "FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

bool readOutcomes(const char* path, std::map<std::string, std::string>& outcomes)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos || !outcomes.emplace(line.substr(0, colon), line.substr(colon + 2)).second) {
            std::fprintf(stderr, "%s:%d: not \"NAME: OUTCOME\", or NAME given twice\n", path, number);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<fs::path> inputs;
    const char* outcomesPath = nullptr;
    bool print = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--outcomes") == 0 && i + 1 < argc) {
            outcomesPath = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--print") == 0) {
            print = true;
            continue;
        }
        const fs::path given = argv[i];
        if (fs::is_directory(given)) {
            for (const fs::directory_entry& entry : fs::directory_iterator(given))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        } else {
            inputs.push_back(given);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    std::map<std::string, std::string> expected;
    if (outcomesPath && !readOutcomes(outcomesPath, expected))
        return 1;

    int wrong = 0;
    for (const fs::path& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", input.c_str());
            return 1;
        }
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        const std::string name = input.filename().string();
        const std::string outcome = fuzzOutcome(bytes);
        if (print)
            std::printf("%s: %s\n", name.c_str(), outcome.c_str());
        if (!outcomesPath)
            continue;
        const auto found = expected.find(name);
        if (found == expected.end()) {
            std::fprintf(stderr, "%s: no outcome written down for it (it gives \"%s\")\n", name.c_str(),
                         outcome.c_str());
            ++wrong;
            continue;
        }
        if (found->second != outcome) {
            std::fprintf(stderr, "%s: expected \"%s\", got \"%s\"\n", name.c_str(), found->second.c_str(),
                         outcome.c_str());
            ++wrong;
        }
        expected.erase(found);
    }
    for (const auto& [name, outcome] : expected) {
        std::fprintf(stderr, "%s: an outcome is written down, but no such input was replayed\n", name.c_str());
        ++wrong;
    }
    if (wrong > 0) {
        std::fprintf(stderr, "%d of %zu inputs did not give their outcome\n", wrong, inputs.size());
        return 1;
    }
    std::printf("replayed %zu inputs%s\n", inputs.size(), outcomesPath ? ", each with its outcome" : "");
    return 0;
}
