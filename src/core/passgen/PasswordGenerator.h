#pragma once

#include <memory>
#include <string>

#include "core/passgen/PasswordCharacters.h"
#include "core/util/Result.h"

namespace CryptoPP {
class RandomNumberGenerator;
}

/// Random passwords drawn uniformly from up to four character classes minus
/// a list of excluded bytes.
class PasswordGenerator {
public:
    /// Seeds an AES-based X9.17 generator from the operating system once.
    PasswordGenerator();
    /// Draws from the given source instead; throws std::invalid_argument if it is null.
    explicit PasswordGenerator(std::unique_ptr<CryptoPP::RandomNumberGenerator> rng);
    ~PasswordGenerator();

    PasswordGenerator(const PasswordGenerator&) = delete;
    PasswordGenerator& operator=(const PasswordGenerator&) = delete;

    void SetUseUppercase(bool use);
    void SetUseLowercase(bool use);
    void SetUseNumbers(bool use);
    void SetUsePunctuation(bool use);
    /// All of the choice at once, as the window's settings and the command
    /// line give it.
    void SetCharacters(const PasswordCharacters& characters);
    /// Bytes that never appear in a password; compared byte for byte.
    void SetExcludedCharacters(const std::string& excluded);
    /// What the next Generate draws from.
    const PasswordCharacters& GetCharacters() const;

    /// A password of `length` characters (none for a length below 1), or a
    /// failure when the pool is empty. Throws std::invalid_argument when the
    /// random source fails. Built in place and moved out, never copied: the
    /// caller wipes the one copy.
    Result<std::string> Generate(int length);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
