#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <cryptopp/cryptlib.h>

/// Serves a generator's output in the blocks it makes. X9.17 makes a whole
/// block, and reads the process clock, for every request however small: a
/// password drawn a word at a time would throw three quarters of each block
/// away and read the clock once for each character.
class BlockBufferedSource : public CryptoPP::RandomNumberGenerator {
public:
    BlockBufferedSource(std::unique_ptr<CryptoPP::RandomNumberGenerator> source,
                        std::size_t blockSize);
    /// Wipes what is left of the last block.
    ~BlockBufferedSource() override;
    BlockBufferedSource(const BlockBufferedSource&) = delete;
    BlockBufferedSource& operator=(const BlockBufferedSource&) = delete;

    /// The next `size` bytes of the source's output, in its order; each byte
    /// handed out is wiped from the buffer. The source's exceptions pass.
    void GenerateBlock(CryptoPP::byte* output, size_t size) override;

private:
    std::unique_ptr<CryptoPP::RandomNumberGenerator> m_source;
    std::vector<CryptoPP::byte> m_block;
    std::size_t m_used;
};
