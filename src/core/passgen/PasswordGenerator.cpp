#include "core/passgen/PasswordGenerator.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>

#include <cryptopp/aes.h>
#include <cryptopp/osrng.h>
#include <boost/random/uniform_int_distribution.hpp>

#include "core/passgen/BlockBufferedSource.h"
#include "core/passgen/RandomWordEngine.h"
#include "core/util/Translatable.h"

struct PasswordGenerator::Impl {
    explicit Impl(std::unique_ptr<CryptoPP::RandomNumberGenerator> source)
        : rng(std::move(source)) {}

    std::unique_ptr<CryptoPP::RandomNumberGenerator> rng;
    PasswordCharacters characters;
};

PasswordGenerator::PasswordGenerator()
    : PasswordGenerator(std::make_unique<BlockBufferedSource>(
          std::make_unique<CryptoPP::AutoSeededX917RNG<CryptoPP::AES>>(/*blocking=*/false,
                                                                       /*autoSeed=*/true),
          CryptoPP::AES::BLOCKSIZE)) {}

PasswordGenerator::PasswordGenerator(std::unique_ptr<CryptoPP::RandomNumberGenerator> rng) {
    // Refused before Impl exists, so a constructed generator always holds a source and the other
    // methods use m_impl without a check.
    if (!rng) {
        throw std::invalid_argument("PasswordGenerator: no random source");
    }
    m_impl = std::make_unique<Impl>(std::move(rng));
}

// Defined here because destroying m_impl needs the complete Impl, which the header only declares.
PasswordGenerator::~PasswordGenerator() = default;

void PasswordGenerator::SetUseUppercase(bool use) {
    m_impl->characters.useUppercase = use;
}
void PasswordGenerator::SetUseLowercase(bool use) {
    m_impl->characters.useLowercase = use;
}
void PasswordGenerator::SetUseNumbers(bool use) {
    m_impl->characters.useNumbers = use;
}
void PasswordGenerator::SetUsePunctuation(bool use) {
    m_impl->characters.usePunctuation = use;
}

void PasswordGenerator::SetCharacters(const PasswordCharacters& characters) {
    m_impl->characters = characters;
}

void PasswordGenerator::SetExcludedCharacters(const std::string& excluded) {
    m_impl->characters.excluded = excluded;
}

// A reference into the generator's own state: later setter calls show through it, and it is valid
// only as long as the generator.
const PasswordCharacters& PasswordGenerator::GetCharacters() const {
    return m_impl->characters;
}

Result<std::string> PasswordGenerator::Generate(int length) {
    const std::string pool = m_impl->characters.Pool();
    // Tested before the length, so an empty pool fails even when no characters are wanted. It also
    // keeps pool.size() - 1 below from wrapping around.
    if (pool.empty()) {
        return Result<std::string>::Failure(
            Translatable("No characters are left to generate from: every character of the "
                         "chosen kinds is excluded."));
    }
    std::string password;
    if (length <= 0) {
        return password;
    }

    RandomWordEngine engine(*m_impl->rng);
    // Rejection inside the distribution keeps every index equally likely.
    boost::random::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
    // On the heap even when short: the moves out hand the buffer over and
    // leave no copy behind in a small string's inline space.
    password.reserve(std::max<std::size_t>(static_cast<std::size_t>(length), sizeof(std::string)));
    for (int i = 0; i < length; ++i) {
        // With all classes and no exclusions the pool has 94 characters, so indexes run from 0 to
        // 93 and 26 stands for 'A'. The space reserved above covers the whole length, so appending
        // never reallocates and leaves no partial password in freed memory.
        password += pool[pick(engine)];
    }
    // Moved, not copied: no second copy of the password is left behind.
    return Result<std::string>(std::move(password));
}
