// The generator's settings from quorell-cli's options: the four switches and
// --exclude answer their keys, and nothing else has a value.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/CommandLine.h"
#include "cli/CommandLineSettingsSource.h"
#include "core/passgen/PasswordCharacters.h"
#include "core/settings/Setting.h"
#include "core/settings/Settings.h"

namespace {

// The first list holds the options that take a value, the second the switches that stand alone. A
// value may follow as its own argument or after an equals sign; the Everything case uses both
// forms.
CommandLine Parse(const std::vector<std::string>& args) {
    return CommandLine(args, {"--exclude", "--length"},
                       {"--no-lowercase", "--no-uppercase", "--no-digits", "--no-punctuation"});
}

// The flags run upper, lower, numbers, punctuation, while the switches in Parse begin with
// lowercase: --no-lowercase alone expects true, false, true, true.
struct OptionsCase {
    const char* name;
    std::vector<std::string> args;
    bool upper, lower, numbers, punctuation;
    std::string excluded;
};

class GeneratorOptions : public testing::TestWithParam<OptionsCase> {};

TEST_P(GeneratorOptions, GiveTheCharactersTheyName) {
    const OptionsCase& c = GetParam();
    // The command line is declared before the source made from it, so it is destroyed after it;
    // the source in turn outlives the temporary Settings that is given its address.
    const CommandLine cl = Parse(c.args);
    const CommandLineSettingsSource source(cl);
    const PasswordCharacters characters = Settings(&source).GeneratorCharacters();
    EXPECT_EQ(characters.useUppercase, c.upper);
    EXPECT_EQ(characters.useLowercase, c.lower);
    EXPECT_EQ(characters.useNumbers, c.numbers);
    EXPECT_EQ(characters.usePunctuation, c.punctuation);
    EXPECT_EQ(characters.excluded, c.excluded);
}

TEST_P(GeneratorOptions, AnswerNoOtherKey) {
    const CommandLine cl = Parse(GetParam().args);
    const CommandLineSettingsSource source(cl);
    // Each lookup below also asks for a key the options do answer, but as another type: the
    // excluded characters as a bool, kUseNumbers as a long and kUseLowercase as a string. A value
    // given under one type must not show up under another.
    for (const char* key : {Setting::kCopyToClipboard.key, Setting::kDumpCms.key,
                            Setting::kPasswordRevealed.key, Setting::kPasswordEncrypted.key,
                            Setting::kCharactersExcludedFromPasswordGeneration.key}) {
        EXPECT_FALSE(source.ReadBool(key)) << key;
    }
    for (const char* key :
         {Setting::kPasswordLength.key, Setting::kPrintSize.key,
          Setting::kPrintPixelsPerBarcodeDot.key, Setting::kPrintBarcodeMarginDots.key,
          Setting::kPrintBarcodeDpi.key, Setting::kPrintPointSize.key,
          Setting::kClearClipboardSeconds.key, Setting::kUseNumbers.key}) {
        EXPECT_FALSE(source.ReadLong(key)) << key;
    }
    for (const char* key : {Setting::kDumpCmsDirectory.key, Setting::kLastCertificateFile.key,
                            Setting::kUseLowercase.key}) {
        EXPECT_FALSE(source.ReadString(key)) << key;
    }
    // --length is the command's own option, not the dialog's stored length.
    EXPECT_EQ(Settings(&source).PasswordLength().value, 64);
}

// Everything also passes --length 20, which must parse and still leave the stored length at 64. In
// ExcludeUtf8 the two escapes are one UTF-8 letter, so four bytes stand for three characters. The
// second escape ends at the l only because l is no hex digit; a digit or a letter from a to f
// there would be taken into it.
INSTANTIATE_TEST_SUITE_P(
    Table, GeneratorOptions,
    testing::Values(
        OptionsCase{"None", {}, true, true, true, true, ""},
        OptionsCase{"NoLowercase", {"--no-lowercase"}, true, false, true, true, ""},
        OptionsCase{"NoUppercase", {"--no-uppercase"}, false, true, true, true, ""},
        OptionsCase{"NoDigits", {"--no-digits"}, true, true, false, true, ""},
        OptionsCase{"NoPunctuation", {"--no-punctuation"}, true, true, true, false, ""},
        OptionsCase{"Everything",
                    {"--no-lowercase", "--no-uppercase", "--no-digits", "--no-punctuation",
                     "--exclude=0O", "--length", "20"},
                    false,
                    false,
                    false,
                    false,
                    "0O"},
        OptionsCase{
            "ExcludeUtf8", {"--exclude", "\xC3\xA4l1"}, true, true, true, true, "\xC3\xA4l1"}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return info.param.name; });

}  // namespace
