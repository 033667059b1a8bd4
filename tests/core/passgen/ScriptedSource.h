#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

#include <cryptopp/cryptlib.h>
#include <gtest/gtest.h>

/// A random source that replays a fixed byte script and counts the requests
/// made of it, so a test can steer every draw.
class ScriptedSource : public CryptoPP::RandomNumberGenerator {
public:
    explicit ScriptedSource(std::vector<CryptoPP::byte> bytes)
        : m_bytes(bytes.begin(), bytes.end()) {}

    /// Each word laid out little-endian, as the engine reads it back.
    static std::unique_ptr<ScriptedSource> FromWords(const std::vector<std::uint32_t>& words) {
        std::vector<CryptoPP::byte> bytes;
        for (std::uint32_t w : words) {
            for (int shift = 0; shift < 32; shift += 8) {
                bytes.push_back(static_cast<CryptoPP::byte>(w >> shift));
            }
        }
        return std::make_unique<ScriptedSource>(bytes);
    }

    void GenerateBlock(CryptoPP::byte* output, size_t size) override {
        ++m_calls;
        if (size > m_bytes.size()) {
            ADD_FAILURE() << "random source asked for more bytes than scripted";
            // Not a CryptoPP::Exception, so it is not mistaken for a source failure.
            throw std::out_of_range("script exhausted");
        }
        for (size_t i = 0; i < size; ++i) {
            output[i] = m_bytes.front();
            m_bytes.pop_front();
        }
    }

    std::size_t Calls() const { return m_calls; }
    std::size_t Remaining() const { return m_bytes.size(); }

private:
    std::deque<CryptoPP::byte> m_bytes;
    std::size_t m_calls = 0;
};
