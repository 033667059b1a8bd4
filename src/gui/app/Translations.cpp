#include "gui/app/Translations.h"

#include <wx/translation.h>
#include <wx/uilocale.h>

#include "gui/app/InstalledPaths.h"

void SetUpTranslations(const wxString& catalogDirectory) {
    // A language whose locale is not generated on the system still gets its
    // texts translated; only numbers and dates keep their C forms.
    wxUILocale::UseDefault();
    if (!catalogDirectory.empty()) {
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(catalogDirectory);
    }
    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);  // the toolkit owns it from here on
    // One language for every text: the user's first one that Quorell has a
    // catalog for. Otherwise the toolkit's catalog alone would turn a few of
    // Quorell's texts ("Password:") into a language the rest is not in.
    const wxString language = translations->GetBestTranslation("quorell", wxLANGUAGE_ENGLISH_US);
    if (language.empty()) {
        return;
    }
    translations->SetLanguage(language);
    translations->AddStdCatalog();
    translations->AddCatalog("quorell");
}

wxString InstalledCatalogDirectory() {
    return InstalledBesidePrograms(QUORELL_CATALOGS_FROM_PROGRAMDIR);
}
