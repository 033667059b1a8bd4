#include "core/passgen/BlockBufferedSource.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/util/SecureWipe.h"

BlockBufferedSource::BlockBufferedSource(std::unique_ptr<CryptoPP::RandomNumberGenerator> source,
                                         std::size_t blockSize)
    : m_source(std::move(source)), m_block(blockSize), m_used(blockSize) {}

BlockBufferedSource::~BlockBufferedSource() {
    SecureWipe(m_block);
}

void BlockBufferedSource::GenerateBlock(CryptoPP::byte* output, size_t size) {
    while (size > 0) {
        if (m_used == m_block.size()) {
            m_source->GenerateBlock(m_block.data(), m_block.size());
            m_used = 0;
        }
        const std::size_t n = std::min(size, m_block.size() - m_used);
        std::memcpy(output, m_block.data() + m_used, n);
        SecureWipe(m_block.data() + m_used, n);
        m_used += n;
        output += n;
        size -= n;
    }
}
