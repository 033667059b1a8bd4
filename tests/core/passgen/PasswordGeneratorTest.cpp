/*
 * Checks how passwords are drawn from a pool of allowed characters. Scripted 32-bit words go in as
 * the random source, and since a word's bucket decides the pool index, the password shows both the
 * pool's order and the mapping from word to character. Other tests use the generator's own source
 * and check that the output stays inside the pool and is evenly spread. A raw pointer to the
 * script is taken before the generator takes ownership, so the requests can be counted afterwards.
 */
#include "core/passgen/PasswordGenerator.h"

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <cryptopp/cryptlib.h>
#include <gtest/gtest.h>

#include "ScriptedSource.h"

namespace {

// Both ends are included. The last character must lie below the largest char value, or the loop
// condition could never turn false.
std::string Range(char first, char last) {
    std::string s;
    for (char c = first; c <= last; ++c) {
        s += c;
    }
    return s;
}

const std::string kLower = Range('a', 'z');
const std::string kUpper = Range('A', 'Z');
// Zero comes last, and the order matters: in the full pool '1' has index 52 and '0' has index 61.
const std::string kDigits = "1234567890";

// Written out as code points so a slip in the generator's literal cannot hide here.
std::string Punctuation() {
    const int codes[] = {0x21, 0x40, 0x23, 0x24, 0x25, 0x5E, 0x26, 0x2A, 0x28, 0x29, 0x60,
                         0x7E, 0x2D, 0x5F, 0x3D, 0x2B, 0x5B, 0x7B, 0x5D, 0x7D, 0x5C, 0x7C,
                         0x3B, 0x3A, 0x27, 0x22, 0x2C, 0x3C, 0x2E, 0x3E, 0x2F, 0x3F};
    std::string s;
    for (int c : codes) {
        s += static_cast<char>(c);
    }
    return s;
}
const std::string kPunct = Punctuation();
// Index order of the full pool: a-z at 0 to 25, A-Z at 26 to 51, digits at 52 to 61, punctuation
// at 62 to 93.
const std::string kFullPool = kLower + kUpper + kDigits + kPunct;

const std::string kEmptyPool =
    "No characters are left to generate from: every character of the chosen kinds is excluded.";

/// The password, or "failed: " and the reason, so one comparison checks both.
std::string Outcome(const Result<std::string>& generated) {
    return generated ? generated.Value() : "failed: " + generated.Reason();
}

/// What drawing every index of `pool` once gives.
std::string Expected(const std::string& pool) {
    return pool.empty() ? "failed: " + kEmptyPool : pool;
}

// 2^32 / 94 rounded down, the number of words that map to one index of the full pool. 94 such
// buckets cover 4294967254 words, so the top 42 words belong to no bucket and are redrawn.
constexpr std::uint32_t kBucket94 = 45691141;

// The word in the middle of the k-th of n equal slices of the 32-bit range
// lands on index k whatever the exact bucket rounding.
std::uint32_t SliceMiddle(std::size_t k, std::size_t n) {
    // Computes (k + 1/2) * 2^32 / n in integers. For k = 0 and n = 94 that is 2^32 / 188 =
    // 22845570, well inside the first bucket of 45691141 words. The shift needs a 64-bit size_t.
    return static_cast<std::uint32_t>(((2 * k + 1) << 32) / (2 * n));
}

// Throws the library's own exception type, which the generator is expected to turn into
// std::invalid_argument.
class FailingSource : public CryptoPP::RandomNumberGenerator {
public:
    void GenerateBlock(CryptoPP::byte*, size_t) override {
        throw CryptoPP::Exception(CryptoPP::Exception::OTHER_ERROR, "entropy source unavailable");
    }
};

struct PoolCase {
    const char* name;
    bool lower, upper, digits, punct;
    std::string excluded;
    std::string pool;  // expected, in index order
};

// Keeps test names and failure messages readable.
void PrintTo(const PoolCase& c, std::ostream* os) {
    *os << c.name;
}

// Sets every option, so a case does not depend on the generator's defaults.
void Configure(PasswordGenerator& gen, const PoolCase& c) {
    gen.SetUseLowercase(c.lower);
    gen.SetUseUppercase(c.upper);
    gen.SetUseNumbers(c.digits);
    gen.SetUsePunctuation(c.punct);
    gen.SetExcludedCharacters(c.excluded);
}

class PoolTest : public ::testing::TestWithParam<PoolCase> {};

}  // namespace

TEST_P(PoolTest, WordsInOrderSpellThePool) {
    const PoolCase& c = GetParam();
    const std::size_t n = c.pool.size();
    std::vector<std::uint32_t> words;
    // A pool of one character is drawn without randomness and an empty pool fails before any draw,
    // so both get an empty script.
    if (n > 1) {
        for (std::size_t k = 0; k < n; ++k) {
            words.push_back(SliceMiddle(k, n));
        }
    }
    auto owned = ScriptedSource::FromWords(words);
    ScriptedSource* source = owned.get();
    PasswordGenerator gen(std::move(owned));
    Configure(gen, c);

    // One character for each index of the pool. An empty pool still needs a positive length,
    // because a length of 0 would succeed with an empty password instead of failing.
    const int length = n == 0 ? 10 : static_cast<int>(n);
    EXPECT_EQ(Outcome(gen.Generate(length)), Expected(c.pool));
    // One request for each word and nothing left over: no slice middle falls among the redrawn
    // words.
    EXPECT_EQ(source->Calls(), words.size());
    EXPECT_EQ(source->Remaining(), 0u);
}

TEST_P(PoolTest, SeededSourceStaysInsidePool) {
    const PoolCase& c = GetParam();
    PasswordGenerator gen;
    Configure(gen, c);

    // With 94 characters about 32 of each are expected, so the chance that a fair source leaves
    // one out is around 1 in 10^12. That is what allows the check below that every pool character
    // was seen.
    const std::string password = Outcome(gen.Generate(3000));
    if (c.pool.empty()) {
        EXPECT_EQ(password, Expected(""));
        return;
    }
    ASSERT_EQ(password.size(), 3000u);
    std::map<char, int> seen;
    for (char ch : password) {
        ASSERT_NE(c.pool.find(ch), std::string::npos) << "unexpected byte " << int(ch);
        ++seen[ch];
    }
    EXPECT_EQ(seen.size(), c.pool.size());
}

// What the preferences check before they accept a choice: the same pool, with
// no random source and no generator needed.
TEST_P(PoolTest, CharactersSpellThePoolWithoutGenerating) {
    const PoolCase& c = GetParam();
    PasswordCharacters characters;
    characters.useLowercase = c.lower;
    characters.useUppercase = c.upper;
    characters.useNumbers = c.digits;
    characters.usePunctuation = c.punct;
    characters.excluded = c.excluded;
    EXPECT_EQ(characters.Pool(), c.pool);

    // With nothing scripted, any draw made while reading the pool would be reported as a failure.
    PasswordGenerator gen(ScriptedSource::FromWords({}));
    Configure(gen, c);
    EXPECT_EQ(gen.GetCharacters().Pool(), c.pool);
}

INSTANTIATE_TEST_SUITE_P(
    Pools, PoolTest,
    ::testing::Values(
        PoolCase{"AllClasses", true, true, true, true, "", kFullPool},
        PoolCase{"DigitsWithoutZeroToThree", false, false, true, false, "0123", "456789"},
        PoolCase{"SingleZero", false, false, true, false, "123456789", "0"},
        PoolCase{"LettersWithoutAbc", true, true, false, false, "abc", Range('d', 'z') + kUpper},
        // Repeats, bytes of disabled classes, a space and UTF-8 bytes remove nothing more.
        PoolCase{"LettersWithNoiseExcluded", true, true, false, false, "cabcab0!~ \xC3\xA9",
                 Range('d', 'z') + kUpper},
        PoolCase{"ExclusionIsCaseSensitive", true, true, true, true, "A",
                 kLower + Range('B', 'Z') + kDigits + kPunct},
        PoolCase{"UppercaseAndDigits", false, true, true, false, "", kUpper + kDigits},
        PoolCase{"PunctuationOnly", false, false, false, true, "", kPunct},
        PoolCase{"NoClasses", false, false, false, false, "", ""},
        PoolCase{"EverythingExcluded", false, false, true, false, "9876543210", ""},
        PoolCase{"EveryClassAllExcluded", true, true, true, true, kFullPool, ""}),
    [](const ::testing::TestParamInfo<PoolCase>& info) { return info.param.name; });

TEST(PasswordGeneratorTest, LettersWithoutAbcMapIndicesToLetters) {
    // 49 characters: d..z take indices 0..22, A..Z take 23..48.
    auto owned = ScriptedSource::FromWords(
        {SliceMiddle(0, 49), SliceMiddle(22, 49), SliceMiddle(23, 49), SliceMiddle(48, 49)});
    // Lowercase and uppercase are not set here, so the test also relies on both being on by
    // default.
    PasswordGenerator gen(std::move(owned));
    gen.SetUseNumbers(false);
    gen.SetUsePunctuation(false);
    gen.SetExcludedCharacters("abc");

    EXPECT_EQ(Outcome(gen.Generate(4)), "dzAZ");
}

// Each word sits on the edge of a bucket: 45691140 is the last word for 'a' and 45691141 the first
// for 'b'. The products stay below 2^32, the largest being 93 * 45691141 = 4249276113.
TEST(PasswordGeneratorTest, FullPoolBucketBoundaries) {
    struct Case {
        std::uint32_t word;
        char expected;
    };
    const Case cases[] = {
        {0, 'a'},
        {kBucket94 - 1, 'a'},
        {kBucket94, 'b'},
        {26 * kBucket94, 'A'},
        {52 * kBucket94, '1'},
        {61 * kBucket94, '0'},
        {62 * kBucket94, '!'},
        {93 * kBucket94, '?'},
        {4294967253u, '?'},  // the last word that is not redrawn
    };
    for (const Case& c : cases) {
        PasswordGenerator gen(ScriptedSource::FromWords({c.word}));
        EXPECT_EQ(Outcome(gen.Generate(1)), std::string(1, c.expected)) << "word " << c.word;
    }
}

TEST(PasswordGeneratorTest, FullPoolRedrawsWordsPastLastWholeBucket) {
    // The first two are the lowest and the highest word past the last whole bucket. Both are
    // skipped, and the third gives index 7, 'h'.
    auto owned = ScriptedSource::FromWords({4294967254u, 4294967295u, 7 * kBucket94});
    ScriptedSource* source = owned.get();
    PasswordGenerator gen(std::move(owned));

    EXPECT_EQ(Outcome(gen.Generate(1)), "h");
    EXPECT_EQ(source->Calls(), 3u);
}

TEST(PasswordGeneratorTest, PunctuationPoolUsesEveryWord) {
    // 2^32 splits evenly into 32 buckets of 134217728, so nothing is redrawn.
    auto owned = ScriptedSource::FromWords({134217727u, 134217728u, 4294967295u});
    ScriptedSource* source = owned.get();
    PasswordGenerator gen(std::move(owned));
    gen.SetUseLowercase(false);
    gen.SetUseUppercase(false);
    gen.SetUseNumbers(false);

    EXPECT_EQ(Outcome(gen.Generate(3)), "!@?");
    EXPECT_EQ(source->Calls(), 3u);
}

TEST(PasswordGeneratorTest, OneCharacterPoolNeedsNoRandomness) {
    auto owned = ScriptedSource::FromWords({});
    ScriptedSource* source = owned.get();
    PasswordGenerator gen(std::move(owned));
    gen.SetUseLowercase(false);
    gen.SetUseUppercase(false);
    gen.SetUsePunctuation(false);
    gen.SetExcludedCharacters("123456789");

    EXPECT_EQ(Outcome(gen.Generate(255)), std::string(255, '0'));
    EXPECT_EQ(source->Calls(), 0u);
}

// A length of zero or below is no failure: the result is an empty password and the source is left
// alone.
TEST(PasswordGeneratorTest, NonPositiveLengthGivesEmptyPassword) {
    for (int length : {0, -1}) {
        auto owned = ScriptedSource::FromWords({});
        ScriptedSource* source = owned.get();
        PasswordGenerator gen(std::move(owned));
        EXPECT_EQ(Outcome(gen.Generate(length)), "") << "length " << length;
        EXPECT_EQ(source->Calls(), 0u);
    }
}

TEST(PasswordGeneratorTest, SourceFailureBecomesInvalidArgument) {
    PasswordGenerator gen(std::make_unique<FailingSource>());
    // Caught by hand because the message is checked as well as the type: the source's own text
    // must survive the change of exception.
    try {
        static_cast<void>(gen.Generate(8));
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "entropy source unavailable");
    }
}

TEST(PasswordGeneratorTest, RejectsMissingSource) {
    EXPECT_THROW(PasswordGenerator(std::unique_ptr<CryptoPP::RandomNumberGenerator>()),
                 std::invalid_argument);
}

TEST(PasswordGeneratorTest, EveryCharacterIsAboutEquallyLikely) {
    constexpr int kPerChar = 2000;
    PasswordGenerator gen;
    const std::string password = Outcome(gen.Generate(94 * kPerChar));
    ASSERT_EQ(password.size(), 94u * kPerChar);

    std::map<char, int> counts;
    for (char ch : password) {
        ++counts[ch];
    }
    double chiSquare = 0;
    // Walks the pool rather than the map, so a character that never came up counts as 0. It alone
    // adds 2000 * 2000 / 2000 = 2000 to the sum, far over the limit.
    for (char ch : kFullPool) {
        const double diff = counts[ch] - kPerChar;
        chiSquare += diff * diff / kPerChar;
    }
    // Bytes outside the pool would have grown the map beyond 94 entries.
    EXPECT_EQ(counts.size(), 94u);
    // Critical value for 93 degrees of freedom at p = 1e-6: a fair source
    // fails this about once in a million runs.
    EXPECT_LT(chiSquare, 172.75);
}
