// The language the window starts in: chosen from the environment as a user
// sets it, with the catalogs the build compiles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include <wx/init.h>
#include <wx/translation.h>

#include "gui/app/Translations.h"

namespace {

struct LanguageCase {
    const char* name;
    const char* language;  // LANGUAGE, or null for unset
    const char* lang;      // LANG, or null for unset
    const char* password;  // what the "&Password:" label reads
    const char* inches;    // the preferences' size line, a format string
    const char* cancel;    // a text of the toolkit's own catalog
};

void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << c.name;
}

class Language : public testing::TestWithParam<LanguageCase> {
protected:
    void SetUp() override {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            unsetenv(name);
        }
        if (GetParam().language != nullptr) {
            setenv("LANGUAGE", GetParam().language, 1);
        }
        if (GetParam().lang != nullptr) {
            setenv("LANG", GetParam().lang, 1);
        }
    }

    wxInitializer m_toolkit;
};

TEST_P(Language, SelectsTheUsersCatalogOrKeepsTheTexts) {
    SetUpTranslations(QUORELL_BUILD_CATALOGS);
    EXPECT_EQ(_("&Password:").utf8_string(), GetParam().password);
    EXPECT_EQ(_("%0.1f inches by %0.1f inches").utf8_string(), GetParam().inches);
    // The toolkit speaks the same language as the rest of the window.
    EXPECT_EQ(_("Cancel").utf8_string(), GetParam().cancel);
}

INSTANTIATE_TEST_SUITE_P(
    Environment, Language,
    testing::Values(LanguageCase{"German", "de", nullptr, "&Passwort:", "%0.1f Zoll mal %0.1f Zoll",
                                 "Abbrechen"},
                    // The locale need not be generated on the system for the texts.
                    LanguageCase{"GermanByLang", nullptr, "de_DE.UTF-8",
                                 "&Passwort:", "%0.1f Zoll mal %0.1f Zoll", "Abbrechen"},
                    LanguageCase{"AustrianFallsBackToGerman", "de_AT", nullptr,
                                 "&Passwort:", "%0.1f Zoll mal %0.1f Zoll", "Abbrechen"},
                    // The first language with a Quorell catalog, for the toolkit too.
                    LanguageCase{"FirstTranslatedOfAList", "fr:de", nullptr,
                                 "&Passwort:", "%0.1f Zoll mal %0.1f Zoll", "Abbrechen"},
                    LanguageCase{"EnglishBeforeGerman", "en_GB:de", nullptr,
                                 "&Password:", "%0.1f inches by %0.1f inches", "Cancel"},
                    // The toolkit has French texts, Quorell has not: all stay English.
                    LanguageCase{"Untranslated", "fr", "fr_FR.UTF-8",
                                 "&Password:", "%0.1f inches by %0.1f inches", "Cancel"},
                    LanguageCase{"Unset", nullptr, nullptr,
                                 "&Password:", "%0.1f inches by %0.1f inches", "Cancel"}),
    [](const testing::TestParamInfo<LanguageCase>& info) { return info.param.name; });

}  // namespace
