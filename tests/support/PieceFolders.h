// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folders most core tests work in: "in" holds the pieces, "out" what a
// join writes, both inside one temporary folder.
#include "Errors.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kestrix::testing {

struct PieceFolders : ::testing::Test {
    TempFolder dir;
    std::string in = dir / "in"; // the pieces
    std::string out = dir / "out"; // the joined file

    void SetUp() override
    {
        std::filesystem::create_directory(in);
        std::filesystem::create_directory(out);
    }
};

// The text of the Refusal `call` throws; a test failure when it throws none.
template <class Call>
std::string refusalOf(Call call)
{
    try {
        call();
    } catch (const Refusal& refusal) {
        return refusal.what();
    }
    ADD_FAILURE() << "not refused";
    return {};
}

} // namespace kestrix::testing
