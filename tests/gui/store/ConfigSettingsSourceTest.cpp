// The toolkit's store read through the typed settings: for every stored text
// each key gives what a read with the key's default gives, the program's
// reading before the accessors; paths come back exactly as written.

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/sstream.h>

#include "core/settings/Setting.h"
#include "core/settings/Settings.h"
#include "gui/store/ConfigSettingsSource.h"
#include "gui/store/SettingsStore.h"
#include "gui/store/StoredSettings.h"
#include "support/TestNames.h"
#include "support/TestSupport.h"

namespace {

/// The keys of every setting of type `Type`, from the list of them all.
template <typename Type>
std::vector<const char*> KeysOf() {
    // The list holds pointers of different setting types in one variant; get_if gives null for the
    // other alternatives, so entries of another type are skipped. A setting of a covered type
    // added to kAll joins the tests without a change here.
    std::vector<const char*> keys;
    for (const AnySetting setting : Setting::kAll) {
        if (const auto* typed = std::get_if<const Type*>(&setting)) {
            keys.push_back((*typed)->key);
        }
    }
    return keys;
}

// The three lists serve both to write the test file and to read it back, so a key that is checked
// is also one that was stored.
const std::vector<const char*> kBoolKeys = KeysOf<BoolSetting>();
const std::vector<const char*> kLongKeys = KeysOf<NumberSetting>();
const std::vector<const char*> kStringKeys = KeysOf<TextSetting>();

/// Every key of the three groups holding `value`.
std::string FileWithEveryKey(const std::string& value) {
    // A group header is written before each key, even when the previous key has the same group.
    // The text therefore repeats headers, and the stores under test must merge them.
    std::string file;
    const auto add = [&](const char* key) {
        const std::string path = key;
        // The first slash parts group and name: a key of the form "Preferences/PrintSize" becomes
        // the header "[Preferences]" and the line "PrintSize=" followed by the value.
        const std::size_t slash = path.find('/');
        file += "[" + path.substr(0, slash) + "]\n" + path.substr(slash + 1) + "=" + value + "\n";
    };
    for (const char* key : kBoolKeys) {
        add(key);
    }
    for (const char* key : kLongKeys) {
        add(key);
    }
    for (const char* key : kStringKeys) {
        add(key);
    }
    return file;
}

/// Every stored text reads through the source as the store's own read with
/// a default reads it: the default exactly where the store has no value.
void ExpectSameAsDefaultedReads(const wxConfigBase& store) {
    // The source gets a pointer to the store, so the store has to stay alive while the source is
    // read.
    const ConfigSettingsSource source(&store);
    for (const char* key : kBoolKeys) {
        SCOPED_TRACE(key);
        // Two fallbacks are needed: with one alone, a value wrongly reported as present could
        // happen to equal it and go unnoticed.
        for (const bool fallback : {false, true}) {
            EXPECT_EQ(source.ReadBool(key).value_or(fallback), store.ReadBool(key, fallback));
        }
    }
    for (const char* key : kLongKeys) {
        SCOPED_TRACE(key);
        for (const long fallback : {-7L, 64L}) {
            EXPECT_EQ(source.ReadLong(key).value_or(fallback), store.ReadLong(key, fallback));
        }
    }
    for (const char* key : kStringKeys) {
        SCOPED_TRACE(key);
        // The source returns UTF-8 bytes and the store a wxString, so the bytes are converted
        // before the comparison.
        for (const char* fallback : {"", "fallback"}) {
            EXPECT_EQ(wxString::FromUTF8(source.ReadString(key).value_or(fallback)),
                      store.Read(key, wxString(fallback)));
        }
    }
}

struct TextCase {
    const char* name;
    std::string value;
};

class StoredText : public testing::TestWithParam<TextCase> {};

TEST_P(StoredText, ReadsAsTheSettingsStoreReadsIt) {
    // The store is built from text in memory, so this test touches no settings file.
    const SettingsStore store(SettingsStore::InMemory{FileWithEveryKey(GetParam().value)});
    ExpectSameAsDefaultedReads(store);
}

TEST_P(StoredText, ReadsAsThePlainFileStoreReadsIt) {
    // The same text goes through the toolkit's plain wxFileConfig, which shows that the source
    // agrees with a store that has none of SettingsStore's own reading.
    wxStringInputStream text(wxString::FromUTF8(FileWithEveryKey(GetParam().value)));
    const wxFileConfig store(text);
    ExpectSameAsDefaultedReads(store);
}

// No expected results are listed, since the store's defaulted read is the reference. "Huge" and
// "Negative" lie beyond a 64-bit long, so they also compare how numbers out of range are treated.
INSTANTIATE_TEST_SUITE_P(
    Values, StoredText,
    testing::Values(TextCase{"NotANumber", "banana"}, TextCase{"Blank", ""}, TextCase{"Zero", "0"},
                    TextCase{"One", "1"}, TextCase{"Padded", "  12 "},
                    TextCase{"Negative", "-99999999999999999999"},
                    TextCase{"Huge", "99999999999999999999"}, TextCase{"Word", "true"},
                    TextCase{"Hex", "0x10"}, TextCase{"Path", "/home/\xC3\xA9/cert.pem"}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST(ConfigSettingsSource, WithoutAStoreEverySettingIsItsDefault) {
    const ConfigSettingsSource source(nullptr);
    const StoredSettings settings(nullptr);
    // These three check that the returned optional is empty; a stored false or 0 would be a
    // present value and fail here.
    EXPECT_FALSE(source.ReadBool(Setting::kUseNumbers.key));
    EXPECT_FALSE(source.ReadLong(Setting::kPrintSize.key));
    EXPECT_FALSE(source.ReadString(Setting::kDumpCmsDirectory.key));
    EXPECT_EQ(settings.ClearClipboardSeconds(), 60);
    EXPECT_EQ(settings.PasswordLength().value, 64);
    EXPECT_TRUE(settings.UseNumbers());
    EXPECT_EQ(settings.LastCertificateFile(), "");
}

TEST(ConfigSettingsSource, PathsComeBackExactlyAsWritten) {
    // Made before TEMP is redirected, because the temporary folder's place depends on that
    // variable.
    testsupport::TempDir dir;
    testsupport::ScopedEnv temp("TEMP", "/var/tmp/q");
    // Each path holds something a careless write would lose: references that would read back as
    // "/var/tmp/q", a backslash before "$" or at the end, outer blanks, and characters of two and
    // four UTF-8 bytes.
    const wxString paths[] = {"/certs/$TEMP/%TEMP%/c.pem", "a\\$b\\", " padded ",
                              wxString::FromUTF8("/home/\xD0\x94\xD0\xBE\xD0\xBA/device.pem"),
                              wxString::FromUTF8("/keys/\xF0\x9F\x94\x91 dev.der")};
    for (const wxString& path : paths) {
        SCOPED_TRACE(path.utf8_string());
        {
            // This store is destroyed before the next one opens, so the values compared below come
            // from the file and not from memory.
            SettingsStore store(dir.File("Quorell.conf"), dir.File("none.conf"));
            ASSERT_TRUE(store.Write(Setting::kLastCertificateFile.key, path));
            ASSERT_TRUE(store.Write(Setting::kDumpCmsDirectory.key, path));
        }
        const SettingsStore store(dir.File("Quorell.conf"), dir.File("none.conf"));
        const StoredSettings settings(&store);
        EXPECT_EQ(wxString::FromUTF8(settings.LastCertificateFile()), path);
        EXPECT_EQ(wxString::FromUTF8(settings.DumpCmsDirectory()), path);
    }
}

}  // namespace
