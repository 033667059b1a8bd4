/*
 * Exercises a settings store that lays a per-user file over a machine-wide one: where the file is
 * made, which value wins, how references expand, and what damaged, oversized, linked or locked
 * files do to reads and writes. The usual path is to put raw bytes in a temporary folder, open a
 * store on them, read or change keys, then open another store on the same files to see what was
 * really saved. Refusals are judged by Write's result together with recorded log messages.
 * Environment changes last for a scope, and the temporary folder has to exist before TEMP is
 * altered.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <wx/debug.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "core/settings/Setting.h"
#include "gui/store/SettingsStore.h"
#include "support/LogRecorder.h"
#include "support/TestSupport.h"

using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Returns the permission bits with setuid, setgid and sticky, without the file type. A path that
// cannot be examined gives 0, which fails the comparisons with 0700 and 0600. Links are followed.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Null and the empty string are different cases here: the first unsets the variable, the second
// sets it to nothing.
struct LocationCase {
    const char* name;
    const char* xdgConfigHome;  // relative to the temp dir unless absolute; null: unset
    const char* expected;       // relative to the temp dir
};

class StoreLocation : public testing::TestWithParam<LocationCase> {};

TEST_P(StoreLocation, FirstStartCreatesThePerUserFile) {
    TempDir dir;
    const LocationCase& c = GetParam();
    // HOME points into the temporary folder so that the real user's settings are neither read nor
    // written.
    ScopedEnv home("HOME", dir.File("home").c_str());
    std::string xdg;
    if (c.xdgConfigHome != nullptr) {
        // "cfg/deeper" is made absolute below the temporary folder. Values that are empty or start
        // with "/" or "." pass through unchanged, so "./relative" really reaches the store as a
        // relative path.
        xdg = c.xdgConfigHome[0] == '/' || c.xdgConfigHome[0] == '\0' || c.xdgConfigHome[0] == '.'
                  ? c.xdgConfigHome
                  : dir.File(c.xdgConfigHome);
    }
    ScopedEnv config("XDG_CONFIG_HOME", c.xdgConfigHome != nullptr ? xdg.c_str() : nullptr);

    const std::string expected = dir.File(c.expected);
    // Asked before a store exists, so the answer comes from the environment and not from a file
    // already made.
    EXPECT_EQ(SettingsStore::DefaultUserFile(), wxString(expected));
    {
        SettingsStore store;
        EXPECT_TRUE(boost::filesystem::is_regular_file(expected));
        // The folder and the file are open to their owner alone. Only the file's direct parent is
        // checked, not the folders above it.
        EXPECT_EQ(ModeOf(boost::filesystem::path(expected).parent_path().string()), 0700u);
        EXPECT_EQ(ModeOf(expected), 0600u);
        // A first start reads every key as absent.
        EXPECT_EQ(store.ReadBool(Setting::kPasswordRevealed.key, true), true);
        EXPECT_EQ(store.Read(Setting::kLastCertificateFile.key, "x"), "x");
    }
    // Read after the store is gone: neither the reads with defaults nor the destructor put
    // anything in the new file.
    EXPECT_EQ(ReadFile(expected), "");
}

// An empty or relative XDG_CONFIG_HOME counts as unset, as the XDG base directory rules require,
// so these cases expect the same path as "Unset".
INSTANTIATE_TEST_SUITE_P(
    Xdg, StoreLocation,
    testing::Values(LocationCase{"Set", "cfg/deeper", "cfg/deeper/Quorell.conf"},
                    LocationCase{"Unset", nullptr, "home/.config/Quorell.conf"},
                    LocationCase{"Empty", "", "home/.config/Quorell.conf"},
                    LocationCase{"Relative", "./relative", "home/.config/Quorell.conf"}),
    [](const testing::TestParamInfo<LocationCase>& info) { return info.param.name; });

// The user's file lies in a subfolder that the fixture does not create. Tests that put a file or
// link there make the folder first; the others leave that to the store.
class StoreFiles : public testing::Test {
protected:
    std::string User() const { return m_dir.File("user/Quorell.conf"); }
    std::string System() const { return m_dir.File("Quorell-system.conf"); }
    TempDir m_dir;
};

TEST_F(StoreFiles, MachineWideValuesHoldUntilTheUserWritesTheKey) {
    const std::string machineWide =
        "[Preferences]\nPrintSize=25\n[ApplicationState]\nPasswordEncrypted=1\n";
    WriteFile(System(), machineWide);
    {
        SettingsStore store(User(), System());
        EXPECT_EQ(store.ReadLong(Setting::kPrintSize.key, Setting::kPrintSize.fallback), 25);
        EXPECT_TRUE(store.ReadBool(Setting::kPasswordEncrypted.key, false));
        // Writes false over a machine-wide 1, which needs the store to tell a stored false from a
        // missing key.
        store.Write(Setting::kPasswordEncrypted.key, false);
        // The fallback is true, so false can only come from the value just written.
        EXPECT_FALSE(store.ReadBool(Setting::kPasswordEncrypted.key, true));
    }
    // A new store has to find the user's false in the file and still take the print size from the
    // machine-wide one.
    SettingsStore again(User(), System());
    EXPECT_FALSE(again.ReadBool(Setting::kPasswordEncrypted.key, true));
    EXPECT_EQ(again.ReadLong(Setting::kPrintSize.key, Setting::kPrintSize.fallback), 25);
    EXPECT_EQ(ReadFile(System()), machineWide);
    // Only what the user wrote is in the user's file.
    EXPECT_EQ(ReadFile(User()).find("PrintSize"), std::string::npos);
}

TEST_F(StoreFiles, WritesAreStoredAtOnceAndSharedBetweenInstances) {
    // Both stores are open on the same file before anything is written, so whatever one learns of
    // the other's changes must come through the file.
    SettingsStore first(User(), System());
    SettingsStore second(User(), System());

    first.Write(Setting::kPasswordRevealed.key, true);
    // The first store is still open here, so the write has reached the file without a flush or a
    // destructor.
    EXPECT_NE(ReadFile(User()).find("PasswordRevealed=1"), std::string::npos);
    EXPECT_TRUE(second.ReadBool(Setting::kPasswordRevealed.key, false));

    // The second instance's write must not undo the first one's key.
    second.Write(Setting::kLastCertificateFile.key, wxString("/certs/device.pem"));
    // The first store now writes after the second changed the file, so it too must keep a key that
    // it did not write itself.
    first.Write(Setting::kPasswordEncrypted.key, true);
    // A third store has no earlier state of its own; it finds the three keys only if none of the
    // writes dropped another's.
    SettingsStore third(User(), System());
    EXPECT_TRUE(third.ReadBool(Setting::kPasswordRevealed.key, false));
    EXPECT_TRUE(third.ReadBool(Setting::kPasswordEncrypted.key, false));
    EXPECT_EQ(third.Read(Setting::kLastCertificateFile.key, ""), "/certs/device.pem");
}

TEST_F(StoreFiles, DefaultsAreNotWrittenBack) {
    SettingsStore store(User(), System());
    EXPECT_EQ(store.ReadLong(Setting::kPasswordLength.key, 64), 64);
    EXPECT_EQ(store.Read(Setting::kDumpCmsDirectory.key, ""), "");
    // wxConfigBase can record defaults as they are read; the empty file shows that it does not
    // happen here.
    EXPECT_EQ(ReadFile(User()), "");
}

// The stored text goes into the file as it stands, so the toolkit's own backslash and quote
// handling applies to it before references are expanded.
struct ExpansionCase {
    const char* name;
    const char* stored;
    const char* expected;
};

class StoreExpansion : public testing::TestWithParam<ExpansionCase> {};

TEST_P(StoreExpansion, ReferencesAreExpandedOnRead) {
    TempDir dir;  // before TEMP changes: it names the temporary folder
    ScopedEnv temp("TEMP", "/var/tmp/q");
    // The value itself holds two references. A second pass would turn "a$TEMP%TEMP%" into
    // "a/var/tmp/q/var/tmp/q".
    ScopedEnv dollar("QUORELL_DOLLAR", "a$TEMP%TEMP%");
    // Null unsets the variable, so the unknown-name cases hold even if the surrounding environment
    // defines it.
    ScopedEnv missing("QUORELL_MISSING", nullptr);
    WriteFile(dir.File("Quorell.conf"),
              std::string("[Preferences]\nDumpCMSDir=") + GetParam().stored + "\n");
    SettingsStore store(dir.File("Quorell.conf"), dir.File("none.conf"));
    EXPECT_EQ(store.Read(Setting::kDumpCmsDirectory.key, Setting::kDumpCmsDirectory.fallback),
              wxString::FromUTF8(GetParam().expected));
}

// Escapes pass through two layers. In "EscapedDollar" the file holds two backslashes before
// "$TEMP"; the toolkit reduces them to one, and that one keeps the reference from expanding and is
// dropped. Unknown or unterminated references stay as text. "NonAscii" gets a double slash because
// the value of TEMP starts with one.
INSTANTIATE_TEST_SUITE_P(
    Forms, StoreExpansion,
    testing::Values(ExpansionCase{"Percent", "%TEMP%/dumps", "/var/tmp/q/dumps"},
                    ExpansionCase{"Dollar", "$TEMP/dumps", "/var/tmp/q/dumps"},
                    ExpansionCase{"Braces", "${TEMP}x", "/var/tmp/qx"},
                    ExpansionCase{"Parentheses", "$(TEMP)x", "/var/tmp/qx"},
                    ExpansionCase{"UnknownPercent", "%QUORELL_MISSING%/d", "%QUORELL_MISSING%/d"},
                    ExpansionCase{"UnknownDollar", "$QUORELL_MISSING/d", "$QUORELL_MISSING/d"},
                    ExpansionCase{"UnknownBraces", "${QUORELL_MISSING}", "${QUORELL_MISSING}"},
                    ExpansionCase{"UnterminatedPercent", "%TEMP", "%TEMP"},
                    ExpansionCase{"UnterminatedBraces", "${TEMP", "${TEMP"},
                    ExpansionCase{"LonePercent", "100% sure", "100% sure"},
                    ExpansionCase{"LoneDollar", "$", "$"},
                    ExpansionCase{"EscapedDollar", "\\\\$TEMP", "$TEMP"},
                    ExpansionCase{"EscapedPercent", "\\\\%TEMP%", "%TEMP%"},
                    // One backslash, as a hand-edited file holds it.
                    ExpansionCase{"OneBackslashBeforeDollar", "\\$TEMP/d", "$TEMP/d"},
                    ExpansionCase{"OneBackslashBeforePercent", "\\%TEMP%", "%TEMP%"},
                    ExpansionCase{"OneBackslashInQuotes", "\"\\$TEMP \"", "$TEMP "},
                    // An expanded value is not expanded again.
                    ExpansionCase{"NoSecondPass", "%QUORELL_DOLLAR%", "a$TEMP%TEMP%"},
                    ExpansionCase{"NonAscii", "/d\xC3\xA9j\xC3\xA0/%TEMP%",
                                  "/d\xC3\xA9j\xC3\xA0//var/tmp/q"}),
    [](const testing::TestParamInfo<ExpansionCase>& info) { return info.param.name; });

TEST(StoreRoundTrip, HandEscapedExclusionsSurviveAWriteOfAnotherKey) {
    TempDir dir;
    // With HOME set, a lost escape becomes visible: the exclusions would read as "/home/q%"
    // instead of "$HOME%".
    ScopedEnv home("HOME", "/home/q");
    WriteFile(dir.File("Quorell.conf"),
              "[Preferences]\nCharactersExcludedFromPasswordGeneration=\\$HOME\\%\n");
    const auto excluded = [](const wxConfigBase& store) {
        return store.Read(Setting::kCharactersExcludedFromPasswordGeneration.key, "");
    };
    {
        SettingsStore store(dir.File("Quorell.conf"), dir.File("none.conf"));
        EXPECT_EQ(excluded(store), "$HOME%");
        // Changing one key rewrites the whole file, so the hand-written exclusions are written out
        // again although nobody changed them.
        EXPECT_TRUE(store.Write(Setting::kPrintSize.key, 20));
    }
    SettingsStore store(dir.File("Quorell.conf"), dir.File("none.conf"));
    // The file's text is added to a failure message, since the escapes in it show which step went
    // wrong.
    EXPECT_EQ(excluded(store), "$HOME%") << ReadFile(dir.File("Quorell.conf"));
}

TEST(StoreRoundTrip, WrittenStringsReadBackUnchanged) {
    TempDir dir;
    ScopedEnv temp("TEMP", "/var/tmp/q");
    // These hold characters that mean something to the file format or to the expansion:
    // references, a backslash before "%" or "$" or at the end, a lone percent sign and outer
    // blanks. Writing has to escape them so that reading gives the same text.
    const wxString values[] = {"/certs/$TEMP/%TEMP%/c.pem",
                               "C:\\%TEMP%\\x",
                               "a\\$b\\",
                               "100%",
                               wxString::FromUTF8("/home/\xC3\xA9/cert.der"),
                               " padded "};
    // The folder is shared by the passes, so from the second value on the write also replaces an
    // earlier one.
    for (const wxString& value : values) {
        {
            SettingsStore store(dir.File("Quorell.conf"), dir.File("none.conf"));
            store.Write(Setting::kLastCertificateFile.key, value);
        }
        SettingsStore store(dir.File("Quorell.conf"), dir.File("none.conf"));
        EXPECT_EQ(store.Read(Setting::kLastCertificateFile.key, ""), value);
    }
}

struct GarbageCase {
    const char* name;
    const char* line;  // under [Preferences]
    long expectedSize;
};

class StoreGarbage : public testing::TestWithParam<GarbageCase> {};

TEST_P(StoreGarbage, IntegersComeBackAsNumbersInRange) {
    TempDir dir;
    WriteFile(dir.File("Quorell.conf"), std::string("[Preferences]\n") + GetParam().line + "\n");
    SettingsStore store(dir.File("Quorell.conf"), dir.File("none.conf"));
    // Starts at 0, which no case expects, so a read that left the variable untouched would fail.
    int size = 0;
    // Uses the overload for int, whose range is narrower than that of the long the other tests
    // read.
    store.Read(Setting::kPrintSize.key, &size, Setting::kPrintSize.fallback);
    EXPECT_EQ(size, GetParam().expectedSize);
}

// Text that is not wholly a decimal number gives the fallback 10: "12abc" does not become 12, nor
// "0x20" 32. Numbers out of range are clamped instead. 99999999999999 fits a 64-bit long but not
// an int, while the negative one exceeds both.
INSTANTIATE_TEST_SUITE_P(
    Values, StoreGarbage,
    testing::Values(GarbageCase{"Number", "PrintSize=25", 25},
                    GarbageCase{"Blanks", "PrintSize=  25  ", 25},
                    GarbageCase{"Word", "PrintSize=banana", 10},
                    GarbageCase{"TrailingLetters", "PrintSize=12abc", 10},
                    GarbageCase{"Empty", "PrintSize=", 10},
                    GarbageCase{"Hexadecimal", "PrintSize=0x20", 10},
                    // The toolkit refuses INT_MAX itself when reading an int.
                    GarbageCase{"TooLarge", "PrintSize=99999999999999", INT_MAX - 1},
                    GarbageCase{"TooSmall", "PrintSize=-99999999999999999999999", INT_MIN}),
    [](const testing::TestParamInfo<GarbageCase>& info) { return info.param.name; });

TEST(StoreGarbageBooleans, NumbersAreBooleansAndOtherTextIsAbsent) {
    TempDir dir;
    WriteFile(dir.File("Quorell.conf"),
              "[ApplicationState]\nPasswordRevealed=banana\nPasswordEncrypted=7\n"
              "[Preferences]\nUseNumbers=0\nUsePunctuation=\n");
    SettingsStore store(dir.File("Quorell.conf"), dir.File("none.conf"));
    // The same key is read with both fallbacks and returns each in turn, which is how "banana" is
    // shown to count as absent and not as false.
    EXPECT_FALSE(store.ReadBool(Setting::kPasswordRevealed.key, false));
    EXPECT_TRUE(store.ReadBool(Setting::kPasswordRevealed.key, true));
    // A number other than 0 or 1 still counts: the stored 7 reads as true.
    EXPECT_TRUE(store.ReadBool(Setting::kPasswordEncrypted.key, false));
    EXPECT_FALSE(store.ReadBool(Setting::kUseNumbers.key, true));
    // "UsePunctuation=" has a key but no text, and that reads as absent, so the fallback true
    // comes back.
    EXPECT_TRUE(store.ReadBool(Setting::kUsePunctuation.key, true));
}

TEST(StoreGarbageFile, BinaryJunkReadsAsDefaults) {
    TempDir dir;
    // The bytes are computed, not random, so a failure can be repeated. The multiplier is odd, so
    // each run of 256 steps yields all 256 byte values, including NUL, line breaks and brackets;
    // 4096 steps go through them 16 times.
    std::string junk;
    for (int i = 0; i < 4096; ++i) {
        junk += static_cast<char>((i * 7919 + 13) & 0xFF);
    }
    WriteFile(dir.File("Quorell.conf"), junk);
    SettingsStore store(dir.File("Quorell.conf"), dir.File("none.conf"));
    EXPECT_FALSE(store.ReadBool(Setting::kPasswordRevealed.key, false));
    EXPECT_EQ(store.ReadLong(Setting::kPrintSize.key, 10), 10);
    // Writing still works and keeps the junk the user may want to look at.
    EXPECT_TRUE(store.Write(Setting::kPasswordRevealed.key, true));
    // Shows that the key written after the junk can be found by a store that parses the mixed file
    // from the start.
    SettingsStore again(dir.File("Quorell.conf"), dir.File("none.conf"));
    EXPECT_TRUE(again.ReadBool(Setting::kPasswordRevealed.key, false));
}

/// Counts the toolkit's assertions while it lives.
class AssertionCounter {
public:
    // Installs the counting handler and keeps the previous one. The total is shared by the whole
    // program and starts again at 0 here, so two counters alive at once would disturb each other.
    AssertionCounter() : m_old(wxSetAssertHandler(&Count)) { Total() = 0; }
    // The old handler comes back even when a test leaves early through a failed ASSERT.
    ~AssertionCounter() { wxSetAssertHandler(m_old); }
    // A copy would put the old handler back a second time, possibly while another counter is still
    // in use.
    AssertionCounter(const AssertionCounter&) = delete;
    AssertionCounter& operator=(const AssertionCounter&) = delete;
    // The toolkit takes a plain function pointer as its handler, which cannot carry an object, so
    // the count lives in a static variable.
    static int& Total() {
        static int total = 0;
        return total;
    }

private:
    // Counting replaces the toolkit's usual reaction to an assertion, so the test goes on and can
    // report the total at the end.
    static void Count(const wxString&, int, const wxString&, const wxString&, const wxString&) {
        ++Total();
    }
    wxAssertHandler_t m_old;
};

TEST(StoreGarbageFile, RepeatedGroupHeaderReadsAsOneGroup) {
    // A section appended by hand to a file that already has it.
    TempDir dir;
    WriteFile(dir.File("Quorell.conf"),
              "[Preferences]\nPrintSize=20\nUseNumbers=0\n[ApplicationState]\n"
              "PasswordRevealed=1\n[Preferences]\nPrintPointSize=14\nPrintSize=30\n");
    // Set up before the store opens, so assertions raised while the file is parsed are counted
    // too.
    const AssertionCounter assertions;
    SettingsStore store(dir.File("Quorell.conf"), dir.File("none.conf"));
    EXPECT_EQ(store.ReadLong(Setting::kPrintSize.key, 10), 30) << "the later value wins";
    // This key stands under the second header while UseNumbers stands under the first; both must
    // be found in the one merged group.
    EXPECT_EQ(store.ReadLong(Setting::kPrintPointSize.key, 12), 14);
    EXPECT_FALSE(store.ReadBool(Setting::kUseNumbers.key, true));
    EXPECT_TRUE(store.ReadBool(Setting::kPasswordRevealed.key, false));

    // PrintSize occurs twice in the file, as 20 and 30. After this write neither old value may win
    // when the file is read again.
    EXPECT_TRUE(store.Write(Setting::kPrintSize.key, 40));
    // Adds a key that the file did not have, so the merged group must accept new lines as well as
    // changed ones.
    EXPECT_TRUE(store.Write(Setting::kPrintBarcodeDpi.key, 1200));
    SettingsStore again(dir.File("Quorell.conf"), dir.File("none.conf"));
    EXPECT_EQ(again.ReadLong(Setting::kPrintSize.key, 10), 40);
    EXPECT_EQ(again.ReadLong(Setting::kPrintBarcodeDpi.key, 600), 1200);
    EXPECT_EQ(again.ReadLong(Setting::kPrintPointSize.key, 12), 14);
    EXPECT_EQ(AssertionCounter::Total(), 0);
}

TEST(StoreGarbageFile, BytesThatAreNoUtf8StillLetEveryWriteThrough) {
    // Once such a file is read, the whole file is written back on every
    // change: it must stay writable, whatever else the user then stores.
    const struct {
        const char* name;
        std::string stored;  // the dump folder's bytes
        // Bytes that are not valid UTF-8 are taken one by one as Latin-1: E9 becomes U+00E9, which
        // is C3 A9 in UTF-8. The overlong pair C0 80 becomes two characters, C3 80 and C2 80.
        // Valid UTF-8 comes back unchanged.
        std::string read;    // what is read back, as UTF-8
    } cases[] = {
        {"Latin-1", "/caf\xE9", "/caf\xC3\xA9"},
        {"overlong", "/a\xC0\x80", "/a\xC3\x80\xC2\x80"},
        {"beyond U+10FFFF", "/x\xF4\xAF\x8D\x96", "/x\xC3\xB4\xC2\xAF\xC2\x8D\xC2\x96"},
        {"UTF-8", "/caf\xC3\xA9", "/caf\xC3\xA9"},
    };
    // Cyrillic has no place in Latin-1, so a file whose old bytes were read that way cannot be
    // saved in that encoding once this path is stored.
    const wxString cyrillic = wxString::FromUTF8("/home/\xD0\x94\xD0\xBE\xD0\xBA/device.pem");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir.File("Quorell.conf"), "[Preferences]\nDumpCMSDir=" + c.stored + "\n");
        const AssertionCounter assertions;
        {
            SettingsStore store(dir.File("Quorell.conf"), dir.File("none.conf"));
            EXPECT_EQ(store.Read(Setting::kDumpCmsDirectory.key, "").utf8_string(), c.read);
            EXPECT_TRUE(store.Write(Setting::kPrintSize.key, 20));
            EXPECT_TRUE(store.Write(Setting::kLastCertificateFile.key, cyrillic));
        }
        SettingsStore again(dir.File("Quorell.conf"), dir.File("none.conf"));
        EXPECT_EQ(again.ReadLong(Setting::kPrintSize.key, 10), 20);
        EXPECT_EQ(again.Read(Setting::kLastCertificateFile.key, ""), cyrillic);
        // The dump folder must read the same after the rewrite as before it; converting it twice
        // would change the text.
        EXPECT_EQ(again.Read(Setting::kDumpCmsDirectory.key, "").utf8_string(), c.read);
        EXPECT_EQ(AssertionCounter::Total(), 0);
    }
}

TEST(StoreGarbageFile, ANulByteKeepsTheLinesAfterItOnEveryWrite) {
    // Latin-1 and UTF-8 alike: the toolkit would write the line only up to
    // the NUL, so the next line, a group header here, would join it.
    for (const std::string& dump : {std::string("/a\0b", 4), std::string("/caf\xE9\0", 6)}) {
        TempDir dir;
        // The lengths 4 and 6 given with the literals keep the NUL in the string; without them the
        // first would end after "/a". The concatenation then carries it into the file.
        WriteFile(dir.File("Quorell.conf"), "[Preferences]\nDumpCMSDir=" + dump +
                                                "\n[ApplicationState]\nPasswordEncrypted=1\n");
        {
            SettingsStore store(dir.File("Quorell.conf"), dir.File("none.conf"));
            EXPECT_TRUE(store.Write(Setting::kPrintSize.key, 20));
        }
        SettingsStore again(dir.File("Quorell.conf"), dir.File("none.conf"));
        // Found only if "[ApplicationState]" still stands on a line of its own after the rewrite.
        EXPECT_TRUE(again.ReadBool(Setting::kPasswordEncrypted.key, false));
        EXPECT_EQ(again.ReadLong(Setting::kPrintSize.key, 10), 20);
        // The NUL reads as U+FFFD, before and after the write alike.
        EXPECT_NE(again.Read(Setting::kDumpCmsDirectory.key, "").Find(wxUniChar(0xFFFD)),
                  wxNOT_FOUND);
    }
}

TEST(StoreFilesLock, MachineWideKeyMarkedWithABangIsLocked) {
    // The toolkit's file store keeps a key written "!Name=value" as it is:
    // an administrator's way to fix a preset for everyone.
    TempDir dir;
    // The print size is locked and the point size is merely preset, so one pair of files shows
    // both behaviours.
    WriteFile(dir.File("system.conf"), "[Preferences]\n!PrintSize=30\nPrintPointSize=14\n");
    WriteFile(dir.File("Quorell.conf"), "[Preferences]\nPrintSize=20\nPrintPointSize=16\n");
    wxLogNull quiet;  // the toolkit warns about each refused write
    SettingsStore store(dir.File("Quorell.conf"), dir.File("system.conf"));
    // The user's file says 20, yet the locked 30 wins; for the unlocked key below, the user's 16
    // wins over 14.
    EXPECT_EQ(store.ReadLong(Setting::kPrintSize.key, 10), 30);
    EXPECT_EQ(store.ReadLong(Setting::kPrintPointSize.key, 12), 16) << "an unlocked key";
    // The result is not checked here; what counts is that the value read afterwards is still 30,
    // now and in a new store.
    store.Write(Setting::kPrintSize.key, 40);
    EXPECT_EQ(store.ReadLong(Setting::kPrintSize.key, 10), 30);
    SettingsStore again(dir.File("Quorell.conf"), dir.File("system.conf"));
    EXPECT_EQ(again.ReadLong(Setting::kPrintSize.key, 10), 30);
}

namespace fs = boost::filesystem;

/// Every name under a folder, with what it is: a link's target, "dir" or the
/// file's bytes. What a store leaves behind shows up as a difference.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
        const fs::path& path = it->path();
        std::string what;
        // Links are tested first because is_directory and is_regular_file follow them and would
        // report what lies behind.
        if (fs::is_symlink(fs::symlink_status(path))) {
            what = "link to " + fs::read_symlink(path).string();
        } else if (fs::is_directory(path)) {
            what = "dir";
        } else if (fs::is_regular_file(path)) {
            what = ReadFile(path.string());
        } else {
            // Pipes and the like are named without being opened, as reading a pipe that has no
            // writer would block the test.
            what = "special";
        }
        entries[fs::relative(path, root).string()] = what;
    }
    return entries;
}

int CountMentions(const std::vector<wxString>& messages, const std::string& text) {
    int count = 0;
    for (const wxString& message : messages) {
        // Counts messages and not occurrences: the comparison adds 0 or 1, however often the text
        // appears in one message.
        count += message.utf8_string().find(text) != std::string::npos;
    }
    return count;
}

// A case whose changes are not saved returns an empty path from setUp and names the reason
// expected in the log; a saved case returns the real target and has no message.
struct PlaceCase {
    const char* name;
    /// Puts something at dir/Quorell.conf; returns the file that holds the
    /// settings when they are saved.
    std::function<std::string(const TempDir& dir)> setUp;
    bool saved;           // the changes reach the file
    const char* message;  // in the one message logged; null: none
    long printSize;       // read before any change
};

// gtest finds this by argument lookup when it prints a parameter; otherwise it would show the raw
// bytes of the structure.
void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Settings(long printSize) {
    return "[Preferences]\nPrintSize=" + std::to_string(printSize) + "\n";
}

std::string Repeated(const std::string& unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += unit;
    }
    return text;
}

/// A group header 200,000 levels deep: the toolkit's tree of groups that
/// deep overflowed the stack when it was destroyed.
std::string DeepHeader() {
    // About 400,000 bytes, which is below the 1 MiB limit, so it is the depth and not the size
    // that gets such a file refused.
    return "[" + Repeated("a/", 200000) + "x]\n";
}

// A print size of 10 is the fallback and means that nothing was taken from the file; 25 means that
// it was read.
const PlaceCase kPlaces[] = {
    {"LinkToAFile",
     [](const TempDir& dir) {
         fs::create_directories(dir.File("dotfiles"));
         WriteFile(dir.File("dotfiles/quorell.conf"), Settings(25));
         // The link's target is relative and is resolved from the folder that holds the link, not
         // from the working directory.
         fs::create_symlink("dotfiles/quorell.conf", dir.File("Quorell.conf"));
         return dir.File("dotfiles/quorell.conf");
     },
     true, nullptr, 25},
    {"DanglingLink",
     [](const TempDir& dir) {
         fs::create_directories(dir.File("dotfiles"));
         // The target's folder exists but the file does not, so saving has to create the file at
         // the far end of the link.
         fs::create_symlink(dir.File("dotfiles/new.conf"), dir.File("Quorell.conf"));
         return dir.File("dotfiles/new.conf");
     },
     true, nullptr, 10},
    {"Directory",
     [](const TempDir& dir) {
         fs::create_directories(dir.File("Quorell.conf"));
         return std::string();
     },
     false, "not a regular file", 10},
    {"Pipe",
     [](const TempDir& dir) {
         // Opening a pipe to read waits for a writer, so a store that opened it without checking
         // its type first could hang here.
         EXPECT_EQ(::mkfifo(dir.File("Quorell.conf").c_str(), 0600), 0);
         return std::string();
     },
     false, "not a regular file", 10},
    {"ReadOnlyFile",
     [](const TempDir& dir) {
         WriteFile(dir.File("Quorell.conf"), Settings(25));
         // The owner may still read the file, so this case expects the stored 25 although its
         // changes are refused.
         fs::permissions(dir.File("Quorell.conf"), fs::owner_read);
         return std::string();
     },
     false, "Permission denied", 25},
    {"HugeFile",
     [](const TempDir& dir) {
         // Valid settings, then more lines than the limit allows.
         std::string text = Settings(25);
         // Stops with the first line past the limit. The padding is comments and the valid
         // settings come first, so a store that read just the beginning would report 25 instead of
         // 10.
         while (text.size() <= static_cast<std::size_t>(SettingsStore::kMaxFileSize)) {
             text += "; padding padding padding padding padding padding padding padding\n";
         }
         WriteFile(dir.File("Quorell.conf"), text);
         return std::string();
     },
     false, "larger than 1 MiB", 10},
    {"DeepGroup",
     [](const TempDir& dir) {
         WriteFile(dir.File("Quorell.conf"), Settings(25) + DeepHeader());
         return std::string();
     },
     false, "groups nested deeper than 64 levels", 10},
};

class StorePlace : public testing::TestWithParam<PlaceCase> {};

TEST_P(StorePlace, ChangesGoThroughOrAreRefusedOnceLeavingNothingBehind) {
    const PlaceCase& c = GetParam();
    TempDir dir;
    const std::string user = dir.File("Quorell.conf");
    // Runs before the recorder is set up, so the messages counted below come from the store and
    // not from the preparation.
    const std::string target = c.setUp(dir);
    const testsupport::LogRecorder log;
    {
        SettingsStore store(user, dir.File("none.conf"));
        EXPECT_EQ(store.ReadLong(Setting::kPrintSize.key, 10), c.printSize);
        // Taken once the store is open, because opening may itself create the settings file.
        const auto before = Snapshot(dir.Path());

        // Three changes in a row, each with the same result, give a refused place three chances to
        // log; one message is expected in total.
        EXPECT_EQ(store.Write(Setting::kPasswordRevealed.key, true), c.saved);
        EXPECT_EQ(store.Write(Setting::kPrintPointSize.key, 14), c.saved);
        EXPECT_EQ(store.Write(Setting::kLastCertificateFile.key, wxString("/c.pem")), c.saved);
        // The session keeps its changes either way.
        EXPECT_TRUE(store.ReadBool(Setting::kPasswordRevealed.key, false));
        EXPECT_EQ(store.ReadLong(Setting::kPrintPointSize.key, 12), 14);

        auto after = Snapshot(dir.Path());
        if (c.saved) {
            // Only the target's bytes changed: the link is still a link.
            ASSERT_EQ(after.count(fs::relative(target, dir.Path()).string()), 1u);
            // Puts the target's old bytes back into the later snapshot, so a plain comparison of
            // the two shows a change anywhere else.
            after[fs::relative(target, dir.Path()).string()] =
                before.at(fs::relative(target, dir.Path()).string());
        }
        EXPECT_EQ(after, before) << "no temporary file left, nothing else replaced";
    }
    // Counted after the store is destroyed, so a message from its destructor would be included.
    EXPECT_EQ(CountMentions(log.Messages(wxLOG_Warning), user), c.message != nullptr ? 1 : 0);
    if (c.message != nullptr) {
        EXPECT_EQ(CountMentions(log.Messages(wxLOG_Warning), c.message), 1);
    }
    if (c.saved) {
        SettingsStore again(user, dir.File("none.conf"));
        EXPECT_TRUE(again.ReadBool(Setting::kPasswordRevealed.key, false));
        // The value that was there before must survive the writes of other keys; for the dangling
        // link it is still the fallback 10.
        EXPECT_EQ(again.ReadLong(Setting::kPrintSize.key, 10), c.printSize);
        EXPECT_EQ(again.Read(Setting::kLastCertificateFile.key, ""), "/c.pem");
        EXPECT_NE(ReadFile(target).find("PrintPointSize=14"), std::string::npos);
        // Both saved cases in the table go through a link. A new saved case with a plain file
        // would fail this check.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(user)));
    }
}

INSTANTIATE_TEST_SUITE_P(Places, StorePlace, testing::ValuesIn(kPlaces),
                         [](const testing::TestParamInfo<PlaceCase>& info) {
                             return info.param.name;
                         });

TEST(StoreHugeFile, IsNotReadSoStartIsQuick) {
    // Tens of megabytes took half a minute to parse; refused unread, it is instant.
    TempDir dir;
    const std::string user = dir.File("Quorell.conf");
    {
        // Each line comes to 1027 bytes, and the same group header is repeated until the text
        // reaches 48 MiB.
        std::string line(1023, 'x');
        line = "[G" + line + "]\n";
        std::string text;
        while (text.size() < (48u << 20)) {
            text += line;
        }
        WriteFile(user, text);
    }
    wxLogNull quiet;
    // Started after the file is written, so the second allowed below covers opening the store and
    // one read.
    const auto start = std::chrono::steady_clock::now();
    SettingsStore store(user, dir.File("none.conf"));
    EXPECT_EQ(store.ReadLong(Setting::kPrintSize.key, 10), 10);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

struct NestingCase {
    const char* name;
    /// The file's text around `settings`, valid ones of its own.
    std::string (*text)(const std::string& settings);
    bool used;  // the file is read (and the user's one written)
};

void PrintTo(const NestingCase& c, std::ostream* os) {
    *os << c.name;
}

// Writes the byte order mark FF FE, then each character followed by a zero byte: "a" becomes 61
// 00. This is right for ASCII input only.
std::string Utf16Le(const std::string& ascii) {
    std::string text = "\xFF\xFE";
    for (const char c : ascii) {
        text += c;
        text += '\0';
    }
    return text;
}

// Depth counts the parts between slashes: 64 times "a/" plus "x" makes 65 levels, one too many.
// The remaining refused cases hide the depth in a key name, behind an escaped bracket, after a
// lone carriage return or in UTF-16, where a simple scan for lines starting with a bracket would
// miss it.
const NestingCase kNestings[] = {
    {"DeepGroupHeader", [](const std::string& s) { return s + DeepHeader(); }, false},
    {"OneLevelTooDeep", [](const std::string& s) { return s + "[" + Repeated("a/", 64) + "x]\n"; },
     false},
    {"AtTheLimit",
     [](const std::string& s) {
         // The header has 63 groups plus "x", so exactly 64 levels, and the key below it has 63
         // slashes of its own. Both are accepted together, so the two depths are not added up.
         return "[" + Repeated("a/", 63) + "x]\n" + Repeated("b/", 63) + "y=1\n" + s;
     },
     true},
    // The toolkit takes key names with '/' as they are, but a program
    // reading such a key by its name would make the groups on the way.
    {"DeepKeyName", [](const std::string& s) { return s + Repeated("a/", 200000) + "x=1\n"; },
     false},
    {"EscapedBracketInTheHeader",
     [](const std::string& s) { return s + "[a\\]" + Repeated("/a", 200000) + "]\n"; }, false},
    {"CarriageReturnStartsTheHeaderLine",
     [](const std::string& s) { return s + "x=1\r" + DeepHeader(); }, false},
    {"Utf16WithByteOrderMark", [](const std::string& s) { return Utf16Le(s + DeepHeader()); },
     false},
    {"SlashesInValuesAndComments",
     [](const std::string& s) {
         // Runs of 200 slashes stand in a value, in a comment line and in a comment behind a
         // header. None of them names a group, so the file must be used.
         return "LastCertificateFile=" + Repeated("/a", 200) + "\n; " + Repeated("a/", 200) +
                "\n[ApplicationState] # " + Repeated("a/", 200) + "\n" + s;
     },
     true},
};

/// A case, and whether the machine-wide file holds it (else the user's).
using NestingPlace = std::tuple<NestingCase, bool>;

class StoreNesting : public testing::TestWithParam<NestingPlace> {};

TEST_P(StoreNesting, AFileNestedTooDeepIsNotUsedAndStaysAsItWas) {
    const auto& [c, machineWide] = GetParam();
    TempDir dir;
    const std::string user = dir.File("Quorell.conf");
    const std::string system = dir.File("system.conf");
    // Just one of the two files is written; the other does not exist when the store opens.
    const std::string file = machineWide ? system : user;
    const std::string text = c.text(Settings(25));
    WriteFile(file, text);
    const testsupport::LogRecorder log;
    {
        SettingsStore store(user, system);
        EXPECT_EQ(store.ReadLong(Setting::kPrintSize.key, 10), c.used ? 25 : 10);
        // The user's file takes changes unless it is the one refused.
        EXPECT_EQ(store.Write(Setting::kPasswordRevealed.key, true), c.used || machineWide);
        EXPECT_TRUE(store.ReadBool(Setting::kPasswordRevealed.key, false));
        // Read again after the write, because a change may make the store read its files anew, and
        // a refused one must not slip in then.
        EXPECT_EQ(store.ReadLong(Setting::kPrintSize.key, 10), c.used ? 25 : 10);
    }
    const std::vector<wxString> warnings = log.Messages(wxLOG_Warning);
    // One warning for the refused file, although the store was both read and written.
    EXPECT_EQ(CountMentions(warnings, file), c.used ? 0 : 1);
    EXPECT_EQ(CountMentions(warnings, "groups nested deeper than 64 levels"), c.used ? 0 : 1);
    // Leaves out the one case where the file is meant to change: a usable file of the user's,
    // which takes the write.
    if (machineWide || !c.used) {
        // Compared inside EXPECT_TRUE so that a failure does not print hundreds of kilobytes of
        // text.
        EXPECT_TRUE(ReadFile(file) == text) << "the file is kept as it was";
    }
    SettingsStore again(user, system);
    // A change to a refused user file lasted for the session alone, so a new store falls back to
    // false there.
    EXPECT_EQ(again.ReadBool(Setting::kPasswordRevealed.key, false), c.used || machineWide);
}

// Runs each text twice, once as the user's file and once as the machine-wide one.
INSTANTIATE_TEST_SUITE_P(Nesting, StoreNesting,
                         testing::Combine(testing::ValuesIn(kNestings), testing::Bool()),
                         [](const testing::TestParamInfo<NestingPlace>& info) {
                             // The suffix keeps the names apart, as gtest requires unique names
                             // made of letters, digits and underscores.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_MachineWide" : "_User");
                         });

/// A store that, inside its first change, lets another process change the
/// same file and checks that process has to wait for it.
class HeldStore : public SettingsStore {
public:
    using SettingsStore::SettingsStore;
    // Called during the next change, between the read and the write; when it is empty, the store
    // behaves like its base class.
    std::function<void()> held;

protected:
    void BetweenReadAndWrite() override {
        if (held) {
            // The callback is moved out and the member cleared before the call, so it runs for one
            // change only. Clearing is explicit because a moved-from std::function has no
            // specified content.
            std::function<void()> once = std::move(held);
            held = nullptr;
            once();
        }
    }
};

TEST_F(StoreFiles, TwoWritersInterleavedKeepBothKeys) {
    fs::create_directories(m_dir.File("user"));
    WriteFile(User(), Settings(25));
    HeldStore first(User(), System());
    // Stays -1 if the callback never runs or the fork fails, and the assertion after the write
    // catches both.
    pid_t other = -1;
    bool otherWaited = false;
    int status = 0;
    first.held = [&] {
        other = ::fork();
        if (other == 0) {
            // As another program: the lock the first store holds is not shared
            // through an inherited descriptor.
            ::close_range(3, ~0U, 0);
            // Reads the file as it is now, without the first store's change.
            SettingsStore second(User(), System());
            // The child can report back only through its exit status, as a gtest failure recorded
            // there stays in the child's copy of the process. It leaves with _exit, which skips
            // the exit handlers and destructors inherited from the test.
            const bool ok = second.Write(Setting::kLastCertificateFile.key, wxString("/b.pem"));
            ::_exit(ok ? 0 : 1);
        }
        // Within the moment a writer waits for another one's change.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // With WNOHANG, waitpid returns 0 while the child is still running, which here means that
        // it is held up by the first store's lock. A child that has already ended is reaped by
        // this call and its status stored.
        otherWaited = ::waitpid(other, &status, WNOHANG) == 0;
    };
    EXPECT_TRUE(first.Write(Setting::kPasswordRevealed.key, true));
    ASSERT_GT(other, 0);
    // Waits only if the child was still running before; one already reaped cannot be waited for
    // again. By now the first write is finished, so the child can go on.
    if (otherWaited) {
        ASSERT_EQ(::waitpid(other, &status, 0), other);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(otherWaited) << "the second writer did not wait for the first one's lock";

    SettingsStore third(User(), System());
    // Each key comes from a different process and the 25 from the original file, so none of the
    // three may have been overwritten.
    EXPECT_TRUE(third.ReadBool(Setting::kPasswordRevealed.key, false));
    EXPECT_EQ(third.Read(Setting::kLastCertificateFile.key, ""), "/b.pem");
    EXPECT_EQ(third.ReadLong(Setting::kPrintSize.key, 10), 25);
    // The first store sees the other's key too, once the file changed.
    EXPECT_EQ(first.Read(Setting::kLastCertificateFile.key, ""), "/b.pem");
    EXPECT_EQ(Snapshot(m_dir.Path()).size(), 2u) << "the folder and the file, nothing else";
}

TEST_F(StoreFiles, DeleteAllEmptiesTheFileThroughALink) {
    fs::create_directories(m_dir.File("user"));
    WriteFile(m_dir.File("target.conf"), Settings(25));
    fs::create_symlink(m_dir.File("target.conf"), User());
    SettingsStore store(User(), System());
    EXPECT_EQ(store.ReadLong(Setting::kPrintSize.key, 10), 25);
    // The file behind the link is to be emptied and the link kept, so removing or replacing the
    // path itself would fail the checks below.
    EXPECT_TRUE(store.DeleteAll());
    EXPECT_EQ(store.ReadLong(Setting::kPrintSize.key, 10), 10);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(User())));
    EXPECT_EQ(ReadFile(m_dir.File("target.conf")), "");
}

// The two flags give four cases: whose link it is, and whether it leads to an existing file.
struct SharedLinkCase {
    const char* name;
    bool byOtherUser;   // the link is nobody's, else this user's
    bool targetExists;  // else the link dangles
};

class StoreSharedFolder : public testing::TestWithParam<SharedLinkCase> {};

// In a folder anyone may write that has the sticky bit (/tmp), another
// user's link under the settings file's name is not followed to write or
// to make the file, as the shell's `>` would not follow it there, whatever
// the machine's fs.protected_symlinks; this user's own link is.
TEST_P(StoreSharedFolder, AnotherUsersLinkThereIsNotFollowedToWrite) {
    const SharedLinkCase& c = GetParam();
    // Creating the link as "nobody" means switching user, which only root may do; the cases with
    // this user's own link run for everyone.
    if (c.byOtherUser && ::geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant as another user";
    }
    TempDir dir;
    const fs::path shared = dir.StickyFolder("shared");
    // An empty path means that no such folder could be had, and the rest of the test would then
    // work on a wrong path.
    ASSERT_FALSE(shared.empty());
    // The target lies outside the shared folder, so it is the link in there, not the file, whose
    // owner and place matter.
    const std::string target = dir.File("victim.conf");
    if (c.targetExists) {
        WriteFile(target, Settings(25));
    }
    const std::string user = (shared / "Quorell.conf").string();
    // setpriv changes user and group and drops the extra groups before ln runs, so the link really
    // belongs to "nobody".
    const std::string as =
        c.byOtherUser ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
    ASSERT_EQ(testsupport::Run(as + "ln -s " + testsupport::Quote(target) + " " +
                               testsupport::Quote(user))
                  .exitCode,
              0);
    const testsupport::LogRecorder log;
    {
        SettingsStore store(user, dir.File("none.conf"));
        EXPECT_EQ(store.Write(Setting::kPrintPointSize.key, 14), !c.byOtherUser);
        EXPECT_EQ(store.ReadLong(Setting::kPrintPointSize.key, 12), 14) << "kept for the session";
    }
    // Holds for both owners: a refused link is left alone, and an accepted one is written through
    // and not replaced by a file.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(user)));
    const std::vector<wxString> errors = log.Messages(wxLOG_Error);
    if (c.byOtherUser) {
        // For the dangling link this means that the store did not create the missing target,
        // neither on opening nor on writing.
        EXPECT_EQ(fs::exists(target), c.targetExists);
        if (c.targetExists) {
            EXPECT_EQ(ReadFile(target), Settings(25));
        }
        // Reported at error level, unlike the refused places above, and once, although both
        // opening and writing meet the link.
        EXPECT_EQ(CountMentions(errors, user), 1);
        EXPECT_EQ(CountMentions(errors, "another user's link in a shared folder"), 1);
    } else {
        // The user's own link is followed even in the shared folder, and for the dangling one the
        // target has been created on the way.
        EXPECT_NE(ReadFile(target).find("PrintPointSize=14"), std::string::npos);
        EXPECT_TRUE(errors.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Links, StoreSharedFolder,
                         testing::Values(SharedLinkCase{"OtherUsersLink", true, true},
                                         SharedLinkCase{"OtherUsersDanglingLink", true, false},
                                         SharedLinkCase{"OwnLink", false, true},
                                         SharedLinkCase{"OwnDanglingLink", false, false}),
                         [](const testing::TestParamInfo<SharedLinkCase>& info) {
                             return info.param.name;
                         });

}  // namespace
