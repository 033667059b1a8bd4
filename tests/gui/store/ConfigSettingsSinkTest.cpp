// Typed writes into the toolkit's store: each lands under its setting's key
// in the very form a plain write of a value of that type gives, which is
// what users' settings files hold, and reads back as the program reads it;
// a number out of range is stored as given and held when it is read.

#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/mstream.h>
#include <wx/strconv.h>
#include <wx/string.h>

#include "core/settings/Setting.h"
#include "core/settings/Settings.h"
#include "gui/store/ConfigSettingsSink.h"
#include "gui/store/ConfigSettingsSource.h"
#include "gui/store/SettingsStore.h"
#include "support/TestSupport.h"

namespace {

namespace S = Setting;

using testsupport::Lines;
using testsupport::ReadFile;
using testsupport::TempDir;

/// A value as the program writes it, or as it reads one back.
using Value = std::variant<bool, int, std::string>;

struct WriteCase {
    const char* name;
    AnySetting setting;
    Value written;
    const char* line;  // what the settings file holds for it, UTF-8
    Value used;        // what the program reads back
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

/// Writes through the typed writer; a case whose value is not of its
/// setting's type is a mistake in the table.
bool WriteTyped(wxConfigBase& store, const WriteCase& c) {
    ConfigSettingsSink sink(&store);
    return std::visit(
        [&sink](const auto* setting, const auto& value) {
            using D = std::decay_t<decltype(*setting)>;
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<D, BoolSetting> && std::is_same_v<V, bool>) {
                return sink.Write(*setting, value);
            } else if constexpr (std::is_same_v<D, NumberSetting> && std::is_same_v<V, int>) {
                return sink.Write(*setting, value);
            } else if constexpr (std::is_same_v<D, TextSetting> && std::is_same_v<V, std::string>) {
                return sink.Write(*setting, value);
            } else {
                ADD_FAILURE() << "a value of another type than its setting's";
                return false;
            }
        },
        c.setting, c.written);
}

/// Writes as the window and the dialogs wrote before there was a typed
/// writer: the toolkit's own overload for a flag, an int or a text.
bool WritePlain(wxConfigBase& store, const WriteCase& c) {
    const wxString key = S::KeyOf(c.setting);
    return std::visit(
        [&](const auto& value) {
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, std::string>) {
                return store.Write(key, wxString::FromUTF8(value));
            } else {
                return store.Write(key, value);
            }
        },
        c.written);
}

/// What the program reads for the case's setting.
Value ReadBack(const wxConfigBase& store, const WriteCase& c) {
    const ConfigSettingsSource source(&store);
    const Settings settings(&source);
    return std::visit(
        [&settings](const auto* setting) -> Value {
            const auto read = settings.Read(*setting);
            if constexpr (std::is_same_v<std::decay_t<decltype(read)>, HeldNumber>) {
                return read.value;
            } else {
                return read;
            }
        },
        c.setting);
}

/// The group header and the line of the case's key, from a file's text.
void ExpectHolds(const std::string& file, const WriteCase& c) {
    const std::string key = S::KeyOf(c.setting);
    const std::vector<std::string> lines = Lines(file);
    const std::string header = "[" + key.substr(0, key.find('/')) + "]";
    EXPECT_EQ(lines, (std::vector<std::string>{header, c.line})) << file;
}

std::string Saved(const wxFileConfig& store) {
    wxMemoryOutputStream out;
    EXPECT_TRUE(const_cast<wxFileConfig&>(store).Save(out, wxConvUTF8));
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

std::unique_ptr<wxFileConfig> PlainStore(const std::string& text) {
    wxMemoryInputStream in(text.data(), text.size());
    return std::make_unique<wxFileConfig>(in, wxConvUTF8);
}

class TypedWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(TypedWrite, IsStoredAsAPlainWriteOfItsTypeInTheSettingsFile) {
    const WriteCase& c = GetParam();
    TempDir dir;
    const wxString none = dir.File("none.conf");
    {
        SettingsStore typed(dir.File("typed.conf"), none);
        ASSERT_TRUE(WriteTyped(typed, c));
        SettingsStore plain(dir.File("plain.conf"), none);
        ASSERT_TRUE(WritePlain(plain, c));
    }
    const std::string file = ReadFile(dir.File("typed.conf"));
    EXPECT_EQ(file, ReadFile(dir.File("plain.conf")));
    ExpectHolds(file, c);
    const SettingsStore again(dir.File("typed.conf"), none);
    EXPECT_EQ(ReadBack(again, c), c.used);
}

TEST_P(TypedWrite, IsStoredAsAPlainWriteOfItsTypeInAPlainFileStore) {
    const WriteCase& c = GetParam();
    const std::unique_ptr<wxFileConfig> typed = PlainStore("");
    ASSERT_TRUE(WriteTyped(*typed, c));
    const std::unique_ptr<wxFileConfig> plain = PlainStore("");
    ASSERT_TRUE(WritePlain(*plain, c));
    const std::string file = Saved(*typed);
    EXPECT_EQ(file, Saved(*plain));
    ExpectHolds(file, c);
    EXPECT_EQ(ReadBack(*typed, c), c.used) << "in the same store";
    EXPECT_EQ(ReadBack(*PlainStore(file), c), c.used) << "from its text";
}

const std::string kCertificate = "/home/\xD0\x94\xD0\xBE\xD0\xBA/\xF0\x9F\x94\x91 dev.pem";
const std::string kExcluded = "0Ol1\xC3\xA4\xC3\xB6\xE2\x82\xAC\"";

INSTANTIATE_TEST_SUITE_P(
    ConfigSettingsSink, TypedWrite,
    testing::Values(
        WriteCase{"FlagOn", &S::kPasswordRevealed, true, "PasswordRevealed=1", true},
        WriteCase{"FlagOff", &S::kCopyToClipboard, false, "CopyToClipboard=0", false},
        WriteCase{"Number", &S::kPasswordLength, 40, "PasswordLength=40", 40},
        WriteCase{"Zero", &S::kClearClipboardSeconds, 0, "ClearClipboardSeconds=0", 0},
        // Stored as given; the reader holds it as it always has.
        WriteCase{"NumberAbove", &S::kPasswordLength, 300, "PasswordLength=300", 255},
        WriteCase{"NumberBelow", &S::kPrintSize, -3, "PrintSize=-3", 5},
        WriteCase{"DelayAbove", &S::kClearClipboardSeconds, 7200, "ClearClipboardSeconds=7200", 60},
        WriteCase{"TextUtf8", &S::kLastCertificateFile, kCertificate,
                  "LastCertificateFile=/home/\xD0\x94\xD0\xBE\xD0\xBA/\xF0\x9F\x94\x91 dev.pem",
                  kCertificate},
        WriteCase{"ExcludedUtf8", &S::kCharactersExcludedFromPasswordGeneration, kExcluded,
                  "CharactersExcludedFromPasswordGeneration=0Ol1\xC3\xA4\xC3\xB6\xE2\x82\xAC\"",
                  kExcluded},
        WriteCase{"EmptyText", &S::kDumpCmsDirectory, std::string(), "DumpCMSDir=", std::string()}),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST(ConfigSettingsSink, WritesATextAControlHoldsAsItsUtf8) {
    TempDir dir;
    const wxString none = dir.File("none.conf");
    const wxString text = wxString::FromUTF8(kCertificate);
    {
        SettingsStore fromControl(dir.File("control.conf"), none);
        ASSERT_TRUE(ConfigSettingsSink(&fromControl).Write(S::kLastCertificateFile, text));
        SettingsStore fromUtf8(dir.File("utf8.conf"), none);
        ASSERT_TRUE(ConfigSettingsSink(&fromUtf8).Write(S::kLastCertificateFile, kCertificate));
    }
    EXPECT_EQ(ReadFile(dir.File("control.conf")), ReadFile(dir.File("utf8.conf")));
    const SettingsStore again(dir.File("control.conf"), none);
    EXPECT_EQ(again.Read(S::kLastCertificateFile.key, wxString()), text);
}

// The store escapes what it writes, so references and backslashes come back
// as they went in, by either overload.
TEST(ConfigSettingsSink, ATextWithReferencesReadsBackAsWritten) {
    TempDir dir;
    testsupport::ScopedEnv temp("TEMP", "/var/tmp/q");
    const std::string text = "$HOME/${TEMP}/%TEMP%/a\\$b\\ ";
    {
        SettingsStore store(dir.File("Quorell.conf"), dir.File("none.conf"));
        ConfigSettingsSink sink(&store);
        ASSERT_TRUE(sink.Write(S::kDumpCmsDirectory, text));
        ASSERT_TRUE(sink.Write(S::kLastCertificateFile, wxString::FromUTF8(text)));
    }
    const SettingsStore store(dir.File("Quorell.conf"), dir.File("none.conf"));
    const ConfigSettingsSource source(&store);
    const Settings settings(&source);
    EXPECT_EQ(settings.DumpCmsDirectory(), text);
    EXPECT_EQ(settings.LastCertificateFile(), text);
}

TEST(ConfigSettingsSink, WithoutAStoreTakesNothing) {
    ConfigSettingsSink sink(nullptr);
    EXPECT_FALSE(sink.Write(S::kUseNumbers, true));
    EXPECT_FALSE(sink.Write(S::kPrintSize, 20));
    EXPECT_FALSE(sink.Write(S::kDumpCmsDirectory, std::string("/tmp")));
    EXPECT_FALSE(sink.Write(S::kDumpCmsDirectory, wxString("/tmp")));
}

}  // namespace
