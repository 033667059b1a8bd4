#pragma once

#include <cstdint>

namespace CryptoPP {
class RandomNumberGenerator;
}

/// Presents a Crypto++ generator as a Boost.Random engine of 32-bit words.
class RandomWordEngine {
public:
    using result_type = std::uint32_t;

    /// Borrows the generator; it must outlive the engine.
    explicit RandomWordEngine(CryptoPP::RandomNumberGenerator& rng) : m_rng(rng) {}

    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return 4294967295u; }

    /// Four fresh bytes read little-endian. Throws std::invalid_argument with
    /// the generator's message when the generator fails.
    result_type operator()();

private:
    CryptoPP::RandomNumberGenerator& m_rng;
};
