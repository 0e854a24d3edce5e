// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An invariant of a fuzz target: a violation prints what failed and aborts,
// which libFuzzer and the corpus replay both report as a failure.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #condition);                     \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

// What the code under test made of an input, in a few words ("accepted, 3
// entries", "refused at line 2"). The corpus replay compares it with the
// outcome written down for each seed, so that a parser which turns too
// strict or too lax fails the replay even where every invariant still holds.
std::string fuzzOutcome(std::string_view input);
