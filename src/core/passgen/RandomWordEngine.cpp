#include "core/passgen/RandomWordEngine.h"

#include <stdexcept>

#include <cryptopp/cryptlib.h>

RandomWordEngine::result_type RandomWordEngine::operator()() {
    CryptoPP::byte buffer[4] = {};
    try {
        m_rng.GenerateBlock(buffer, sizeof buffer);
    } catch (const CryptoPP::Exception& e) {
        throw std::invalid_argument(e.what());
    }
    // Assembled by hand so the word does not depend on the host's byte order.
    return static_cast<result_type>(buffer[0]) | static_cast<result_type>(buffer[1]) << 8 |
           static_cast<result_type>(buffer[2]) << 16 | static_cast<result_type>(buffer[3]) << 24;
}
