// The password generator with any choice of character classes, any
// exclusion list, any length, and a random source that either keeps giving
// bytes or fails when the input's bytes run out.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <cryptopp/cryptlib.h>

#include "core/passgen/PasswordGenerator.h"
#include "fuzz/FuzzCheck.h"

namespace {

// The classes as the generator defines them; the witness of what a
// password may contain.
const char kLowercase[] = "abcdefghijklmnopqrstuvwxyz";
const char kUppercase[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char kDigits[] = "1234567890";
const char kPunctuation[] = "!@#$%^&*()`~-_=+[{]}\\|;:'\",<.>/?";

/// Gives the input's bytes, then either fails or goes on with a fixed
/// sequence, so that every run of one input draws the same password.
class InputSource : public CryptoPP::RandomNumberGenerator {
public:
    InputSource(const std::uint8_t* bytes, std::size_t length, bool failWhenEmpty)
        : m_bytes(bytes), m_left(length), m_failWhenEmpty(failWhenEmpty) {}

    void GenerateBlock(CryptoPP::byte* output, std::size_t size) override {
        for (std::size_t i = 0; i < size; ++i) {
            if (m_left > 0) {
                output[i] = *m_bytes++;
                --m_left;
            } else if (m_failWhenEmpty) {
                throw CryptoPP::Exception(CryptoPP::Exception::OTHER_ERROR, "source exhausted");
            } else {
                m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
                output[i] = static_cast<CryptoPP::byte>(m_state >> 56);
            }
        }
    }

private:
    const std::uint8_t* m_bytes;
    std::size_t m_left;
    bool m_failWhenEmpty;
    std::uint64_t m_state = 0;
};

void AddClass(std::string* pool, const char* chars, const std::string& excluded) {
    for (const char* c = chars; *c != '\0'; ++c) {
        if (excluded.find(*c) == std::string::npos) {
            *pool += *c;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    // Lengths around and well beyond the 8 to 255 the program offers.
    const int length = static_cast<int>((data[1] | data[2] << 8) % 1200) - 100;
    const std::size_t excludedLength = std::min<std::size_t>(data[3], size - 4);
    const std::string excluded(reinterpret_cast<const char*>(data + 4), excludedLength);
    const std::size_t used = 4 + excludedLength;
    const bool failWhenEmpty = (flags & 16) != 0;

    PasswordGenerator generator(
        std::make_unique<InputSource>(data + used, size - used, failWhenEmpty));
    generator.SetUseLowercase((flags & 1) != 0);
    generator.SetUseUppercase((flags & 2) != 0);
    generator.SetUseNumbers((flags & 4) != 0);
    generator.SetUsePunctuation((flags & 8) != 0);
    generator.SetExcludedCharacters(excluded);

    std::string pool;
    if ((flags & 1) != 0) {
        AddClass(&pool, kLowercase, excluded);
    }
    if ((flags & 2) != 0) {
        AddClass(&pool, kUppercase, excluded);
    }
    if ((flags & 4) != 0) {
        AddClass(&pool, kDigits, excluded);
    }
    if ((flags & 8) != 0) {
        AddClass(&pool, kPunctuation, excluded);
    }

    std::optional<Result<std::string>> generated;
    try {
        generated.emplace(generator.Generate(length));
    } catch (const std::invalid_argument&) {
        // Only a failing source may stop it, and only when drawing is needed.
        FUZZ_CHECK(failWhenEmpty && pool.size() > 1 && length > 0);
        return 0;
    }
    if (pool.empty()) {
        FUZZ_CHECK(!generated->IsOk() && !generated->Reason().empty());
        return 0;
    }
    FUZZ_CHECK(generated->IsOk());
    const std::string& password = generated->Value();
    if (length <= 0) {
        FUZZ_CHECK(password.empty());
        return 0;
    }
    FUZZ_CHECK(password.size() == static_cast<std::size_t>(length));
    FUZZ_CHECK(password.find_first_not_of(pool) == std::string::npos);
    return 0;
}
