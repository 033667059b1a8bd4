// Each setting as the program uses it, over a source held in memory: absent
// gives the default, a stored value in range is used as stored, and one out
// of range or of another type gives what the readers have always used. Every
// setting in the list has its accessor here, and what a typed write stores
// is what its accessor reads.

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/passgen/PasswordCharacters.h"
#include "core/settings/Setting.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsSink.h"
#include "core/settings/SettingsSource.h"
#include "support/TestNames.h"

namespace {

using Stored = std::variant<bool, long, std::string>;

/// A key stored as another type than the one asked for reads as no value,
/// as a store reads text that is not a number.
class MemorySource : public SettingsSource {
public:
    // Holds its own copy of the values, so later changes to the map passed in do not reach it.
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
        // The type is checked before std::get, which would throw on another alternative. An absent
        // key and a value of the wrong type thus look the same to the reader.
        if (it == m_values.end() || !std::holds_alternative<T>(it->second)) {
            return std::nullopt;
        }
        return std::get<T>(it->second);
    }

    std::map<std::string, Stored> m_values;
};

/// Keeps each write as the type it came as.
class MemorySink : public SettingsSink {
public:
    // Public so that a test can inspect what was written and hand the same map to a MemorySource
    // to read it back.
    std::map<std::string, Stored> values;

private:
    // The three overrides are private: tests go through the sink's typed Write, which takes a
    // setting and a value, and so cannot store under a key of their own making.
    bool WriteBool(const char* key, bool value) override { return Keep(key, value); }
    bool WriteLong(const char* key, long value) override { return Keep(key, value); }
    bool WriteString(const char* key, const std::string& value) override {
        return Keep(key, value);
    }
    // A second write to the same key replaces the first, and success is always reported, so no
    // test here sees a failing store.
    bool Keep(const char* key, Stored value) {
        values[key] = std::move(value);
        return true;
    }
};

// A write takes a value of its setting's own type only.
template <typename S, typename V, typename = void>
struct Writable : std::false_type {};
// Chosen only when a call of Write with these argument types compiles. Otherwise substitution
// fails quietly and the primary template above answers false, which lets the assertions below
// state that a call must not compile.
template <typename S, typename V>
struct Writable<S, V,
                std::void_t<decltype(std::declval<SettingsSink&>().Write(
                    std::declval<const S&>(), std::declval<V>()))>> : std::true_type {};
static_assert(Writable<BoolSetting, bool>::value);
// Worth pinning down because C++ would convert silently: an int passes as a bool, a bool as an
// int, and a long as an int with its high bits lost.
static_assert(!Writable<BoolSetting, int>::value);
static_assert(!Writable<BoolSetting, std::string>::value);
static_assert(Writable<NumberSetting, int>::value);
static_assert(!Writable<NumberSetting, bool>::value);
static_assert(!Writable<NumberSetting, long>::value);
static_assert(!Writable<NumberSetting, std::string>::value);
static_assert(Writable<TextSetting, std::string>::value);
static_assert(!Writable<TextSetting, bool>::value);
static_assert(!Writable<TextSetting, int>::value);

/// What an accessor gives, in one comparable form: a held length as its
/// value and the side it was moved from.
struct Read {
    // Whole numbers are held as long whether the accessor gives an int or a held length, so they
    // compare within one alternative.
    std::variant<bool, long, std::string> value;
    // Stays kWithin for accessors that return a plain value, which have no way to tell that they
    // moved it.
    HeldNumber::Stored side = HeldNumber::Stored::kWithin;

    bool operator==(const Read& other) const { return value == other.value && side == other.side; }
};

// Text must be passed to these overloads as std::string: a bare literal is a pointer, and its
// built-in conversion to bool would win over the one to std::string.
Read Of(bool v) {
    return {v};
}
Read Of(int v) {
    // The cast names the long alternative outright instead of leaving the choice between bool and
    // long to the variant's conversion rules.
    return {static_cast<long>(v)};
}
Read Of(std::string v) {
    return {std::move(v)};
}
Read Of(HeldNumber held) {
    // Keeps the side as well, so a length of 255 that was stored as 255 differs from one lowered
    // to 255 from 300.
    return {static_cast<long>(held.value), held.stored};
}

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages. A length
// lowered from 300 prints as 255 (lowered).
void PrintTo(const Read& r, std::ostream* os) {
    std::visit([os](const auto& v) { *os << testing::PrintToString(v); }, r.value);
    if (r.side != HeldNumber::Stored::kWithin) {
        *os << (r.side == HeldNumber::Stored::kBelow ? " (raised)" : " (lowered)");
    }
}

// One row ties a setting to the accessor that reads it, the key it is stored under and its
// default. The tests below run over these rows, so a new setting needs a row here.
struct Accessor {
    const char* name;
    // A pointer to the setting inside a variant, so std::visit can recover whether it is a yes/no,
    // number or text setting.
    AnySetting setting;
    // Spelled out again rather than taken from the setting, so that a changed key fails a test
    // instead of passing unnoticed.
    const char* storedKey;  // as users' files hold it
    // Takes the settings as an argument, so one row can be read over many different stores.
    std::function<Read(const Settings&)> read;
    Read fallback;  // the default, as the man page lists it

    std::string Key() const { return Setting::KeyOf(setting); }
};

void PrintTo(const Accessor& a, std::ostream* os) {
    *os << a.name;
}

namespace S = Setting;

// clang-format off
const std::vector<Accessor> kAccessors = {
    {"CopyToClipboard", &S::kCopyToClipboard,
     "PasswordGeneration/CopyToClipboard",
     [](const Settings& s) { return Of(s.CopyToClipboard()); }, Of(true)},
    {"PasswordLength", &S::kPasswordLength,
     "PasswordGeneration/PasswordLength",
     [](const Settings& s) { return Of(s.PasswordLength()); }, Of(64)},
    {"PrintSize", &S::kPrintSize,
     "Preferences/PrintSize",
     [](const Settings& s) { return Of(s.PrintSize()); }, Of(10)},
    {"PrintPixelsPerBarcodeDot", &S::kPrintPixelsPerBarcodeDot,
     "Preferences/PrintPixelsPerBarcodeDot",
     [](const Settings& s) { return Of(s.PrintPixelsPerBarcodeDot()); }, Of(64)},
    {"PrintBarcodeMarginDots", &S::kPrintBarcodeMarginDots,
     "Preferences/PrintBarcodeMarginDots",
     [](const Settings& s) { return Of(s.PrintBarcodeMarginDots()); }, Of(8)},
    {"PrintBarcodeDpi", &S::kPrintBarcodeDpi,
     "Preferences/PrintBarcodeDPI",
     [](const Settings& s) { return Of(s.PrintBarcodeDpi()); }, Of(600)},
    {"PrintPointSize", &S::kPrintPointSize,
     "Preferences/PrintPointSize",
     [](const Settings& s) { return Of(s.PrintPointSize()); }, Of(12)},
    {"UseUppercase", &S::kUseUppercase,
     "Preferences/UseUppercase",
     [](const Settings& s) { return Of(s.UseUppercase()); },
     Of(true)},
    {"UseLowercase", &S::kUseLowercase,
     "Preferences/UseLowercase",
     [](const Settings& s) { return Of(s.UseLowercase()); },
     Of(true)},
    {"UseNumbers", &S::kUseNumbers,
     "Preferences/UseNumbers",
     [](const Settings& s) { return Of(s.UseNumbers()); },
     Of(true)},
    {"UsePunctuation", &S::kUsePunctuation,
     "Preferences/UsePunctuation",
     [](const Settings& s) { return Of(s.UsePunctuation()); }, Of(true)},
    {"Excluded", &S::kCharactersExcludedFromPasswordGeneration,
     "Preferences/CharactersExcludedFromPasswordGeneration",
     [](const Settings& s) { return Of(s.CharactersExcludedFromPasswordGeneration()); },
     Of(std::string())},
    {"DumpCms", &S::kDumpCms,
     "Preferences/DumpCMS",
     [](const Settings& s) { return Of(s.DumpCms()); }, Of(false)},
    {"DumpCmsDirectory", &S::kDumpCmsDirectory,
     "Preferences/DumpCMSDir",
     [](const Settings& s) { return Of(s.DumpCmsDirectory()); }, Of(std::string())},
    {"ClearClipboardSeconds", &S::kClearClipboardSeconds,
     "Preferences/ClearClipboardSeconds",
     [](const Settings& s) { return Of(s.ClearClipboardSeconds()); }, Of(60)},
    {"PasswordRevealed", &S::kPasswordRevealed,
     "ApplicationState/PasswordRevealed",
     [](const Settings& s) { return Of(s.PasswordRevealed()); }, Of(false)},
    {"LastCertificateFile", &S::kLastCertificateFile,
     "ApplicationState/LastCertificateFile",
     [](const Settings& s) { return Of(s.LastCertificateFile()); }, Of(std::string())},
    {"PasswordEncrypted", &S::kPasswordEncrypted,
     "ApplicationState/PasswordEncrypted",
     [](const Settings& s) { return Of(s.PasswordEncrypted()); }, Of(false)},
};
// clang-format on

const Accessor& Named(const std::string& name) {
    // A misspelled name throws, which fails the test that asked for it rather than letting it pass
    // without checking anything.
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
    // A null source is allowed and means that no store exists; every setting then has its default.
    EXPECT_EQ(a.read(Settings(nullptr)), a.fallback) << "no store";
    const MemorySource empty({});
    EXPECT_EQ(a.read(Settings(&empty)), a.fallback) << "key absent";
    // Every other key set to a value no accessor defaults to: a reader of
    // the wrong key would show it.
    std::map<std::string, Stored> others;
    for (const Accessor& other : kAccessors) {
        if (other.Key() != a.Key()) {
            // Numbers become their default plus one, such as 65 for the password length and 601
            // for the DPI. These are still in range, so a reader of the wrong key would get them
            // unchanged and not have them moved back to a default.
            others[other.Key()] = std::visit(
                [](const auto& v) -> Stored {
                    using T = std::decay_t<decltype(v)>;
                    // The branches must be resolved at compile time: negating or adding one would
                    // not give a Stored of the right kind for every type.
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

// Users' files already hold values under these keys. Under a renamed key the program would no
// longer find them and would fall back to defaults.
TEST_P(EveryAccessor, IsStoredUnderTheKeyUsersFilesHold) {
    EXPECT_EQ(GetParam().Key(), GetParam().storedKey);
}

TEST_P(EveryAccessor, TakesAValueOfAnotherTypeAsNone) {
    const Accessor& a = GetParam();
    const bool isText = std::holds_alternative<std::string>(a.fallback.value);
    // Text settings get a number, the others get the text "1". For the password length a reader
    // that parsed this text would give 8, the nearest length allowed, instead of the default 64.
    const Stored wrong = isText ? Stored(1L) : Stored(std::string("1"));
    const MemorySource source({{a.Key(), wrong}});
    EXPECT_EQ(a.read(Settings(&source)), a.fallback);
}

/// A value of the setting's type other than its default, written as the
/// program writes it; what the accessor must then give.
Read WriteAnotherValue(SettingsSink& sink, const BoolSetting& setting) {
    // A yes/no setting has just one other value.
    sink.Write(setting, !setting.fallback);
    return Of(!setting.fallback);
}
Read WriteAnotherValue(SettingsSink& sink, const NumberSetting& setting) {
    // Takes the upper end of the range, or the lower end where the default is already the upper.
    // The value is in range, so it must come back unmoved: for the password length 255 is written
    // and read.
    const int value = setting.fallback == setting.max ? setting.min : setting.max;
    sink.Write(setting, value);
    return Of(value);
}
Read WriteAnotherValue(SettingsSink& sink, const TextSetting& setting) {
    // The non-ASCII bytes, the space and the $HOME would show a text that was re-encoded, trimmed
    // at the space or expanded on its way through.
    const std::string value = "/written/\xC3\xA9 $HOME";
    sink.Write(setting, value);
    return Of(value);
}

TEST_P(EveryAccessor, ReadsWhatATypedWriteStored) {
    const Accessor& a = GetParam();
    MemorySink sink;
    // The variant holds a pointer to a concrete setting type, and that type picks the overload of
    // WriteAnotherValue.
    const Read written = std::visit(
        [&sink](const auto* setting) { return WriteAnotherValue(sink, *setting); }, a.setting);
    // Exactly one entry: a write must not touch a second key. Stopping here also keeps the next
    // line from reading the beginning of an empty map.
    ASSERT_EQ(sink.values.size(), 1u);
    EXPECT_EQ(sink.values.begin()->first, a.Key());
    // What was written becomes the store to read from, so writer and reader must agree on both key
    // and type. A number stored as text, for instance, would read as absent and give the default.
    const MemorySource source(sink.values);
    EXPECT_EQ(a.read(Settings(&source)), written);
}

// Runs each test of this suite once for each row, named after the row.
INSTANTIATE_TEST_SUITE_P(Settings, EveryAccessor, testing::ValuesIn(kAccessors), AccessorName);

// The list is what the fuzzer and the store's tests go through: each setting
// in it once, under a key of its own, and each with its accessor's row above.
TEST(SettingList, HoldsEverySettingOnceEachWithItsAccessor) {
    // The list and the table are compared in both directions: the first loop finds rows whose
    // setting is not listed, the second finds listed settings without a row or with several.
    std::map<std::string, int> rows;
    for (const Accessor& a : kAccessors) {
        ++rows[a.Key()];
        const bool listed =
            std::find(std::begin(S::kAll), std::end(S::kAll), a.setting) != std::end(S::kAll);
        EXPECT_TRUE(listed) << a.name << " is missing from the list";
    }
    std::map<std::string, int> listed;
    for (const AnySetting setting : S::kAll) {
        const std::string key = S::KeyOf(setting);
        // Counting by key catches two mistakes at once: the same setting listed twice, and two
        // settings that share one key.
        EXPECT_EQ(++listed[key], 1) << key << " is listed twice or shares its key";
        // A key without a row is created here with a count of 0, so the comparison fails rather
        // than the lookup.
        EXPECT_EQ(rows[key], 1) << key << " needs one row in the accessors' table";
    }
}

// Limits are applied when reading, not when writing: 300, -5 and 0 are stored as they are, and the
// accessors then give 255, 60 and 5.
TEST(SettingsSink, StoresANumberAsGivenForTheReaderToHold) {
    MemorySink sink;
    sink.Write(S::kPasswordLength, 300);
    sink.Write(S::kClearClipboardSeconds, -5);
    sink.Write(S::kPrintSize, 0);
    EXPECT_EQ(sink.values[Setting::kPasswordLength.key], Stored(300L));
    EXPECT_EQ(sink.values[Setting::kClearClipboardSeconds.key], Stored(-5L));
    EXPECT_EQ(sink.values[Setting::kPrintSize.key], Stored(0L));
    const MemorySource source(sink.values);
    const Settings settings(&source);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(Of(settings.PasswordLength()), (Read{255L, HeldNumber::Stored::kAbove}));
    // The one setting of the three that goes back to its default, where the other two move to the
    // nearest end of their range.
    EXPECT_EQ(settings.ClearClipboardSeconds(), 60);
    EXPECT_EQ(settings.PrintSize(), 5);
}

// A value as the store holds it and what the named accessor must make of it. The name is looked up
// in the accessors' table, which supplies the key.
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
    // Only this one key is stored, so nothing else can influence the result.
    const MemorySource source({{a.Key(), c.stored}});
    EXPECT_EQ(a.read(Settings(&source)), c.used);
}

// The expected result for a length that was moved: the value after the move and the side it came
// from. Of(int) is for values used as stored.
Read Held(int value, HeldNumber::Stored side) {
    return {static_cast<long>(value), side};
}

constexpr auto kBelow = HeldNumber::Stored::kBelow;
constexpr auto kAbove = HeldNumber::Stored::kAbove;

// The password length is the only setting here that reports a side. A print size of 4 is raised to
// 5 as well, but its accessor returns a plain number, so the row expects Of(5). Ranges are tried
// at an end and just past it, some also at the limits of long, where a careless narrowing to int
// could turn the value into one that is in range.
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
                             // Several rows share an accessor, so the index and the stored value
                             // go into the name too; GoogleTest requires the names within a suite
                             // to be unique.
                             const std::string stored = std::visit(
                                 [](const auto& v) { return testing::PrintToString(v); }, c.stored);
                             return testsupport::CaseName(info.index, "_", c.accessor, "_", stored);
                         });

// ---------------------------------------------------------------------------
// The generator's characters, from the five keys.

struct CharactersCase {
    const char* name;
    // Keys left out read as absent, which leaves their class switched on and nothing excluded.
    std::map<std::string, Stored> stored;
    PasswordCharacters expected;
};

// Four bools in a row, with uppercase first: a swapped pair would still compile, so keep to this
// order when adding a case.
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
    // The settings object is a temporary, but the characters are kept by value and outlive it.
    const PasswordCharacters got = Settings(&source).GeneratorCharacters();
    // Fields are compared one by one so that a failure names the class that is wrong.
    EXPECT_EQ(got.useUppercase, c.expected.useUppercase);
    EXPECT_EQ(got.useLowercase, c.expected.useLowercase);
    EXPECT_EQ(got.useNumbers, c.expected.useNumbers);
    EXPECT_EQ(got.usePunctuation, c.expected.usePunctuation);
    EXPECT_EQ(got.excluded, c.expected.excluded);
    // The pool is what the generator draws from: the witness that the
    // classes landed in the right fields.
    EXPECT_EQ(got.Pool(), c.expected.Pool());
}

// Each class is switched off alone in one case, so two keys mixed up in the reader would show as
// the wrong field being false. DigitsOnly leaves the pool 23456789. In ClassesOfAnotherType the
// number 0 and the text "false" are not yes/no values, so they count as absent and both classes
// stay on.
INSTANTIATE_TEST_SUITE_P(
    Settings, GeneratorCharacters,
    testing::Values(CharactersCase{"NothingStored", {}, Characters(true, true, true, true, "")},
                    CharactersCase{"DigitsOnly",
                                   {{Setting::kUseUppercase.key, false},
                                    {Setting::kUseLowercase.key, false},
                                    {Setting::kUsePunctuation.key, false},
                                    {Setting::kCharactersExcludedFromPasswordGeneration.key,
                                     std::string("01")}},
                                   Characters(false, false, true, false, "01")},
                    CharactersCase{"NoUppercase",
                                   {{Setting::kUseUppercase.key, false}},
                                   Characters(false, true, true, true, "")},
                    CharactersCase{"NoLowercase",
                                   {{Setting::kUseLowercase.key, false}},
                                   Characters(true, false, true, true, "")},
                    CharactersCase{"NoNumbers",
                                   {{Setting::kUseNumbers.key, false}},
                                   Characters(true, true, false, true, "")},
                    CharactersCase{"NoPunctuation",
                                   {{Setting::kUsePunctuation.key, false}},
                                   Characters(true, true, true, false, "")},
                    // Bytes beyond ASCII pass as they are; only the ASCII ones touch the pool.
                    CharactersCase{"ExcludedUtf8",
                                   {{Setting::kCharactersExcludedFromPasswordGeneration.key,
                                     std::string("\xC3\xA4xyz")}},
                                   Characters(true, true, true, true, "\xC3\xA4xyz")},
                    CharactersCase{"ClassesOfAnotherType",
                                   {{Setting::kUseNumbers.key, 0L},
                                    {Setting::kUsePunctuation.key, std::string("false")}},
                                   Characters(true, true, true, true, "")}),
    [](const testing::TestParamInfo<CharactersCase>& info) { return info.param.name; });

}  // namespace
