// SPDX-License-Identifier: GPL-3.0-or-later
// MD5 side by side against the crypto library's MD5 of the same bytes:
// every length around the padding's edges (55, 56, 63, 64 ... bytes),
// chains fed in uneven parts, lanes of different lengths that end and are
// refilled at different blocks, with the lanes on and off.
#include "Md5Lanes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

using namespace kestrix;

namespace {

Md5Digest libraryMd5(const std::vector<std::uint8_t>& bytes)
{
    Md5Digest digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr);
    return digest;
}

std::string hex(const Md5Digest& digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : digest) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<std::uint8_t> randomBytes(std::mt19937& random, std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes)
        b = std::uint8_t(random());
    return bytes;
}

// Runs the test body with the lanes on (where the processor has them) and off.
class Md5Lanes : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { useMd5Lanes(GetParam()); }
    void TearDown() override { useMd5Lanes(true); }
};

const std::size_t kEdgeLengths[] = {0,   1,   3,   55,  56,  57,  63,  64,  65,  119, 120,
                                    121, 127, 128, 129, 191, 192, 193, 511, 512, 513, 4099};

} // namespace

TEST_P(Md5Lanes, KnownAnswers)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, expected] : cases) {
        Md5Chain chain;
        chain.update(text.data(), text.size());
        EXPECT_EQ(hex(chain.final()), expected) << text;
    }
}

TEST_P(Md5Lanes, OneChainInPartsMatchesTheLibrary)
{
    std::mt19937 random(1);
    for (std::size_t length : kEdgeLengths) {
        const std::vector<std::uint8_t> bytes = randomBytes(random, length);
        for (std::size_t part : {1, 7, 64, 100, 5000}) {
            Md5Chain chain;
            for (std::size_t at = 0; at < length; at += part)
                chain.update(bytes.data() + at, std::min(part, length - at));
            ASSERT_EQ(hex(chain.final()), hex(libraryMd5(bytes))) << length << " bytes in parts of " << part;
        }
        // The chain starts afresh after its digest.
        Md5Chain chain;
        chain.update("x", 1);
        chain.final();
        chain.update(bytes.data(), bytes.size());
        ASSERT_EQ(hex(chain.final()), hex(libraryMd5(bytes))) << length << " bytes after a reset";
    }
}

TEST_P(Md5Lanes, WholeMessagesSideBySide)
{
    std::mt19937 random(2);
    // Fewer messages than lanes, exactly as many, more; equal lengths and
    // lengths that end the lanes at different blocks.
    for (std::size_t count : {1, 2, 7, 8, 9, 17}) {
        for (bool equal : {true, false}) {
            std::vector<std::vector<std::uint8_t>> messages;
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t length = equal ? 1000 : kEdgeLengths[random() % std::size(kEdgeLengths)];
                messages.push_back(randomBytes(random, length));
            }
            std::vector<std::span<const std::uint8_t>> spans(messages.begin(), messages.end());
            std::vector<Md5Digest> digests(count);
            md5SideBySide(spans, digests.data());
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(hex(digests[i]), hex(libraryMd5(messages[i])))
                    << "message " << i << " of " << count << ", " << messages[i].size() << " bytes";
        }
    }
}

TEST_P(Md5Lanes, ChainsFedSideBySideInRounds)
{
    // Eleven chains, each round a part of random length for some of them
    // (none at all, empty, a few bytes, several blocks), so lanes start
    // from carried partial blocks and run out at different points.
    std::mt19937 random(3);
    const std::size_t chains = 11;
    std::vector<Md5Chain> chain(chains);
    std::vector<std::vector<std::uint8_t>> fed(chains);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::vector<std::uint8_t>> now(chains);
        std::vector<Md5Part> parts;
        for (std::size_t c = 0; c < chains; ++c) {
            if (random() % 4 == 0)
                continue;
            const std::size_t sizes[] = {0, 1, 13, 63, 64, 65, 200, 640, 3000};
            now[c] = randomBytes(random, sizes[random() % std::size(sizes)]);
            parts.push_back(Md5Part{&chain[c], now[c].data(), now[c].size()});
            fed[c].insert(fed[c].end(), now[c].begin(), now[c].end());
        }
        md5UpdateSideBySide(parts);
    }
    for (std::size_t c = 0; c < chains; ++c)
        ASSERT_EQ(hex(chain[c].final()), hex(libraryMd5(fed[c]))) << "chain " << c << ", " << fed[c].size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(LanesOnAndOff, Md5Lanes, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Lanes" : "Alone"; });

TEST(Md5LanesKernel, EightLanesMatchTheScalarRounds)
{
    if (std::string(md5LanesKind()) != "avx2")
        GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937 random(4);
    // Each lane its own state and bytes, some off alignment.
    const std::vector<std::uint8_t> bytes = randomBytes(random, 8 * 3 * 64 + 64);
    std::uint32_t vector[8][4];
    std::uint32_t scalar[8][4];
    std::uint32_t* states[8];
    const std::uint8_t* data[8];
    for (int l = 0; l < 8; ++l) {
        for (int w = 0; w < 4; ++w)
            vector[l][w] = scalar[l][w] = std::uint32_t(random());
        states[l] = vector[l];
        data[l] = bytes.data() + l * 3 * 64 + (l % 3);
        md5BlocksScalar(scalar[l], data[l], 3);
    }
    md5BlocksAvx2(states, data, 3);
    for (int l = 0; l < 8; ++l)
        for (int w = 0; w < 4; ++w)
            ASSERT_EQ(vector[l][w], scalar[l][w]) << "lane " << l << ", word " << w;
}
