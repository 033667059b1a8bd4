/*
 * Checks a random source that fetches fixed-size blocks from another source and serves requests of
 * varying size from them. A counting source shows that the bytes arrive in order without gaps and
 * that no more blocks are fetched than needed; a throwing one shows that its exception reaches the
 * caller.
 */
#include "core/passgen/BlockBufferedSource.h"

#include <cryptopp/cryptlib.h>
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

/// Bytes 0, 1, 2, ... in blocks of 16, and how many blocks were asked.
class CountingSource : public CryptoPP::RandomNumberGenerator {
public:
    void GenerateBlock(CryptoPP::byte* output, size_t size) override {
        EXPECT_EQ(size, 16u);
        ++blocks;
        for (size_t i = 0; i < size; ++i) {
            output[i] = next++;
        }
    }
    CryptoPP::byte next = 0;
    int blocks = 0;
};

class BrokenSource : public CryptoPP::RandomNumberGenerator {
public:
    void GenerateBlock(CryptoPP::byte*, size_t) override {
        throw CryptoPP::Exception(CryptoPP::Exception::OTHER_ERROR, "no entropy");
    }
};

}  // namespace

TEST(BlockBufferedSource, HandsOutTheSourcesBytesInOrderAskingOnceABlock) {
    // The count is the bytes requested divided by 16, rounded up: 3 + 20 = 23 bytes take 2 blocks,
    // 1 + 40 + 1 = 42 take 3. Requests for 0 bytes fetch nothing, before or after a full block.
    const struct {
        std::vector<size_t> requests;
        int blocks;
    } cases[] = {
        {{4, 4, 4, 4}, 1},                   // the words of one block
        {{4, 4, 4, 4, 4}, 2}, {{3, 20}, 2},  // a request across the end of a block
        {{1, 40, 1}, 3},      {{0, 16, 0}, 1},
    };
    for (const auto& c : cases) {
        auto owned = std::make_unique<CountingSource>();
        // Stays valid while buffered, the new owner, lives.
        CountingSource* source = owned.get();
        BlockBufferedSource buffered(std::move(owned), 16);
        std::vector<CryptoPP::byte> got;
        for (size_t size : c.requests) {
            std::vector<CryptoPP::byte> part(size);
            buffered.GenerateBlock(part.data(), part.size());
            got.insert(got.end(), part.begin(), part.end());
        }
        std::vector<CryptoPP::byte> expected(got.size());
        std::iota(expected.begin(), expected.end(), CryptoPP::byte{0});
        EXPECT_EQ(got, expected);
        EXPECT_EQ(source->blocks, c.blocks);
    }
}

TEST(BlockBufferedSource, TheSourcesFailurePasses) {
    BlockBufferedSource buffered(std::make_unique<BrokenSource>(), 16);
    CryptoPP::byte word[4];
    EXPECT_THROW(buffered.GenerateBlock(word, sizeof word), CryptoPP::Exception);
    // A second request must fail too, not be served from a buffer that was never filled.
    EXPECT_THROW(buffered.GenerateBlock(word, sizeof word), CryptoPP::Exception);
}
