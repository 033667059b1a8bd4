// Each setting as the program uses it, over a source held in memory: absent
// gives the default, a stored value in range is used as stored, and one out
// of range or of another type gives what the readers have always used.

#include <climits>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/passgen/PasswordCharacters.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsKeys.h"
#include "core/settings/SettingsSource.h"
#include "support/TestNames.h"

namespace {

namespace K = SettingsKeys;

using Stored = std::variant<bool, long, std::string>;

/// A key stored as another type than the one asked for reads as no value,
/// as a store reads text that is not a number.
class MemorySource : public SettingsSource {
public:
    explicit MemorySource(std::map<std::string, Stored> values) : m_values(std::move(values)) {}

    std::optional<bool> ReadBool(const char* key) const override { return Find<bool>(key); }
    std::optional<long> ReadLong(const char* key) const override { return Find<long>(key); }
    std::optional<std::string> ReadString(const char* key) const override {
        return Find<std::string>(key);
    }

private:
    template <typename T>
    std::optional<T> Find(const char* key) const {
        const auto it = m_values.find(key);
        if (it == m_values.end() || !std::holds_alternative<T>(it->second)) {
            return std::nullopt;
        }
        return std::get<T>(it->second);
    }

    std::map<std::string, Stored> m_values;
};

/// What an accessor gives, in one comparable form: a held length as its
/// value and the side it was moved from.
struct Read {
    std::variant<bool, long, std::string> value;
    HeldNumber::Stored side = HeldNumber::Stored::kWithin;

    bool operator==(const Read& other) const { return value == other.value && side == other.side; }
};

Read Of(bool v) {
    return {v};
}
Read Of(int v) {
    return {static_cast<long>(v)};
}
Read Of(std::string v) {
    return {std::move(v)};
}
Read Of(HeldNumber held) {
    return {static_cast<long>(held.value), held.stored};
}

void PrintTo(const Read& r, std::ostream* os) {
    std::visit([os](const auto& v) { *os << testing::PrintToString(v); }, r.value);
    if (r.side != HeldNumber::Stored::kWithin) {
        *os << (r.side == HeldNumber::Stored::kBelow ? " (raised)" : " (lowered)");
    }
}

struct Accessor {
    const char* name;
    const char* key;
    std::function<Read(const Settings&)> read;
    Read fallback;  // the default, as the man page lists it
};

// clang-format off
const std::vector<Accessor> kAccessors = {
    {"CopyToClipboard", K::kCopyToClipboard,
     [](const Settings& s) { return Of(s.CopyToClipboard()); }, Of(true)},
    {"PasswordLength", K::kPasswordLength,
     [](const Settings& s) { return Of(s.PasswordLength()); }, Of(64)},
    {"PrintSize", K::kPrintSize, [](const Settings& s) { return Of(s.PrintSize()); }, Of(10)},
    {"PrintPixelsPerBarcodeDot", K::kPrintPixelsPerBarcodeDot,
     [](const Settings& s) { return Of(s.PrintPixelsPerBarcodeDot()); }, Of(64)},
    {"PrintBarcodeMarginDots", K::kPrintBarcodeMarginDots,
     [](const Settings& s) { return Of(s.PrintBarcodeMarginDots()); }, Of(8)},
    {"PrintBarcodeDpi", K::kPrintBarcodeDPI,
     [](const Settings& s) { return Of(s.PrintBarcodeDpi()); }, Of(600)},
    {"PrintPointSize", K::kPrintPointSize,
     [](const Settings& s) { return Of(s.PrintPointSize()); }, Of(12)},
    {"UseUppercase", K::kUseUppercase, [](const Settings& s) { return Of(s.UseUppercase()); },
     Of(true)},
    {"UseLowercase", K::kUseLowercase, [](const Settings& s) { return Of(s.UseLowercase()); },
     Of(true)},
    {"UseNumbers", K::kUseNumbers, [](const Settings& s) { return Of(s.UseNumbers()); },
     Of(true)},
    {"UsePunctuation", K::kUsePunctuation,
     [](const Settings& s) { return Of(s.UsePunctuation()); }, Of(true)},
    {"Excluded", K::kCharactersExcludedFromPasswordGeneration,
     [](const Settings& s) { return Of(s.CharactersExcludedFromPasswordGeneration()); },
     Of(std::string())},
    {"DumpCms", K::kDumpCMS, [](const Settings& s) { return Of(s.DumpCms()); }, Of(false)},
    {"DumpCmsDirectory", K::kDumpCMSDir,
     [](const Settings& s) { return Of(s.DumpCmsDirectory()); }, Of(std::string())},
    {"ClearClipboardSeconds", K::kClearClipboardSeconds,
     [](const Settings& s) { return Of(s.ClearClipboardSeconds()); }, Of(60)},
    {"PasswordRevealed", K::kPasswordRevealed,
     [](const Settings& s) { return Of(s.PasswordRevealed()); }, Of(false)},
    {"LastCertificateFile", K::kLastCertificateFile,
     [](const Settings& s) { return Of(s.LastCertificateFile()); }, Of(std::string())},
    {"PasswordEncrypted", K::kPasswordEncrypted,
     [](const Settings& s) { return Of(s.PasswordEncrypted()); }, Of(false)},
};
// clang-format on

const Accessor& Named(const std::string& name) {
    for (const Accessor& a : kAccessors) {
        if (name == a.name) {
            return a;
        }
    }
    throw std::logic_error("no accessor " + name);
}

std::string AccessorName(const testing::TestParamInfo<Accessor>& info) {
    return info.param.name;
}

class EveryAccessor : public testing::TestWithParam<Accessor> {};

TEST_P(EveryAccessor, GivesItsDefaultWithoutAStoreOrAValue) {
    const Accessor& a = GetParam();
    EXPECT_EQ(a.read(Settings(nullptr)), a.fallback) << "no store";
    const MemorySource empty({});
    EXPECT_EQ(a.read(Settings(&empty)), a.fallback) << "key absent";
    // Every other key set to a value no accessor defaults to: a reader of
    // the wrong key would show it.
    std::map<std::string, Stored> others;
    for (const Accessor& other : kAccessors) {
        if (other.key != a.key) {
            others[other.key] = std::visit(
                [](const auto& v) -> Stored {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, bool>) {
                        return !v;
                    } else if constexpr (std::is_same_v<T, long>) {
                        return v + 1;
                    } else {
                        return std::string("/elsewhere");
                    }
                },
                other.fallback.value);
        }
    }
    const MemorySource elsewhere(others);
    EXPECT_EQ(a.read(Settings(&elsewhere)), a.fallback) << "only other keys stored";
}

TEST_P(EveryAccessor, TakesAValueOfAnotherTypeAsNone) {
    const Accessor& a = GetParam();
    const bool isText = std::holds_alternative<std::string>(a.fallback.value);
    const Stored wrong = isText ? Stored(1L) : Stored(std::string("1"));
    const MemorySource source({{a.key, wrong}});
    EXPECT_EQ(a.read(Settings(&source)), a.fallback);
}

INSTANTIATE_TEST_SUITE_P(Settings, EveryAccessor, testing::ValuesIn(kAccessors), AccessorName);

struct StoredCase {
    const char* accessor;
    Stored stored;
    Read used;
};

void PrintTo(const StoredCase& c, std::ostream* os) {
    *os << c.accessor;
}

class StoredValue : public testing::TestWithParam<StoredCase> {};

TEST_P(StoredValue, IsUsedAsTheProgramUsesIt) {
    const StoredCase& c = GetParam();
    const Accessor& a = Named(c.accessor);
    const MemorySource source({{a.key, c.stored}});
    EXPECT_EQ(a.read(Settings(&source)), c.used);
}

Read Held(int value, HeldNumber::Stored side) {
    return {static_cast<long>(value), side};
}

constexpr auto kBelow = HeldNumber::Stored::kBelow;
constexpr auto kAbove = HeldNumber::Stored::kAbove;

const StoredCase kStoredCases[] = {
    {"CopyToClipboard", false, Of(false)},
    {"UseUppercase", false, Of(false)},
    {"UseLowercase", false, Of(false)},
    {"UseNumbers", false, Of(false)},
    {"UsePunctuation", false, Of(false)},
    {"DumpCms", true, Of(true)},
    {"PasswordRevealed", true, Of(true)},
    {"PasswordEncrypted", true, Of(true)},
    // The generation dialog's range, and the side a value outside came from.
    {"PasswordLength", 8L, Of(8)},
    {"PasswordLength", 255L, Of(255)},
    {"PasswordLength", 7L, Held(8, kBelow)},
    {"PasswordLength", 256L, Held(255, kAbove)},
    {"PasswordLength", 0L, Held(8, kBelow)},
    {"PasswordLength", LONG_MIN, Held(8, kBelow)},
    {"PasswordLength", LONG_MAX, Held(255, kAbove)},
    // The print settings are held to the nearest end of their range.
    {"PrintSize", 5L, Of(5)},
    {"PrintSize", 80L, Of(80)},
    {"PrintSize", 4L, Of(5)},
    {"PrintSize", 81L, Of(80)},
    {"PrintSize", LONG_MIN, Of(5)},
    {"PrintSize", LONG_MAX, Of(80)},
    {"PrintPixelsPerBarcodeDot", 1L, Of(1)},
    {"PrintPixelsPerBarcodeDot", 0L, Of(1)},
    {"PrintPixelsPerBarcodeDot", 256L, Of(255)},
    {"PrintBarcodeMarginDots", 16L, Of(16)},
    {"PrintBarcodeMarginDots", 0L, Of(1)},
    {"PrintBarcodeMarginDots", 17L, Of(16)},
    {"PrintBarcodeDpi", 1200L, Of(1200)},
    {"PrintBarcodeDpi", 0L, Of(1)},
    {"PrintBarcodeDpi", 1000001L, Of(1000000)},
    {"PrintPointSize", 144L, Of(144)},
    {"PrintPointSize", -3L, Of(1)},
    {"PrintPointSize", 145L, Of(144)},
    // Outside the preferences' range the clipboard delay is the default,
    // never the nearest end: 0 would switch clearing off.
    {"ClearClipboardSeconds", 0L, Of(0)},
    {"ClearClipboardSeconds", 3600L, Of(3600)},
    {"ClearClipboardSeconds", -1L, Of(60)},
    {"ClearClipboardSeconds", 3601L, Of(60)},
    {"ClearClipboardSeconds", LONG_MIN, Of(60)},
    // Texts come back byte for byte, also where they are empty.
    {"Excluded", std::string("0Ol1\xC3\xA9\"\\"), Of(std::string("0Ol1\xC3\xA9\"\\"))},
    {"DumpCmsDirectory", std::string("/tmp/dumps dir/\xD0\xB4"),
     Of(std::string("/tmp/dumps dir/\xD0\xB4"))},
    {"LastCertificateFile", std::string("~/$HOME/dev\xF0\x9F\x94\x91.pem "),
     Of(std::string("~/$HOME/dev\xF0\x9F\x94\x91.pem "))},
    {"LastCertificateFile", std::string(), Of(std::string())},
};

INSTANTIATE_TEST_SUITE_P(Settings, StoredValue, testing::ValuesIn(kStoredCases),
                         [](const testing::TestParamInfo<StoredCase>& info) {
                             const StoredCase& c = info.param;
                             const std::string stored = std::visit(
                                 [](const auto& v) { return testing::PrintToString(v); }, c.stored);
                             return testsupport::CaseName(info.index, "_", c.accessor, "_", stored);
                         });

// ---------------------------------------------------------------------------
// The generator's characters, from the five keys.

struct CharactersCase {
    const char* name;
    std::map<std::string, Stored> stored;
    PasswordCharacters expected;
};

PasswordCharacters Characters(bool upper, bool lower, bool numbers, bool punctuation,
                              std::string excluded) {
    PasswordCharacters c;
    c.useUppercase = upper;
    c.useLowercase = lower;
    c.useNumbers = numbers;
    c.usePunctuation = punctuation;
    c.excluded = std::move(excluded);
    return c;
}

class GeneratorCharacters : public testing::TestWithParam<CharactersCase> {};

TEST_P(GeneratorCharacters, ComeFromTheClassesAndTheExcludedCharacters) {
    const CharactersCase& c = GetParam();
    const MemorySource source(c.stored);
    const PasswordCharacters got = Settings(&source).GeneratorCharacters();
    EXPECT_EQ(got.useUppercase, c.expected.useUppercase);
    EXPECT_EQ(got.useLowercase, c.expected.useLowercase);
    EXPECT_EQ(got.useNumbers, c.expected.useNumbers);
    EXPECT_EQ(got.usePunctuation, c.expected.usePunctuation);
    EXPECT_EQ(got.excluded, c.expected.excluded);
    // The pool is what the generator draws from: the witness that the
    // classes landed in the right fields.
    EXPECT_EQ(got.Pool(), c.expected.Pool());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, GeneratorCharacters,
    testing::Values(
        CharactersCase{"NothingStored", {}, Characters(true, true, true, true, "")},
        CharactersCase{"DigitsOnly",
                       {{K::kUseUppercase, false},
                        {K::kUseLowercase, false},
                        {K::kUsePunctuation, false},
                        {K::kCharactersExcludedFromPasswordGeneration, std::string("01")}},
                       Characters(false, false, true, false, "01")},
        CharactersCase{
            "NoUppercase", {{K::kUseUppercase, false}}, Characters(false, true, true, true, "")},
        CharactersCase{
            "NoLowercase", {{K::kUseLowercase, false}}, Characters(true, false, true, true, "")},
        CharactersCase{
            "NoNumbers", {{K::kUseNumbers, false}}, Characters(true, true, false, true, "")},
        CharactersCase{"NoPunctuation",
                       {{K::kUsePunctuation, false}},
                       Characters(true, true, true, false, "")},
        // Bytes beyond ASCII pass as they are; only the ASCII ones touch the pool.
        CharactersCase{"ExcludedUtf8",
                       {{K::kCharactersExcludedFromPasswordGeneration, std::string("\xC3\xA4xyz")}},
                       Characters(true, true, true, true, "\xC3\xA4xyz")},
        CharactersCase{"ClassesOfAnotherType",
                       {{K::kUseNumbers, 0L}, {K::kUsePunctuation, std::string("false")}},
                       Characters(true, true, true, true, "")}),
    [](const testing::TestParamInfo<CharactersCase>& info) { return info.param.name; });

}  // namespace
