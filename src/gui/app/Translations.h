#pragma once

#include <wx/string.h>

/// Selects the user's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) for
/// Quorell's texts and the toolkit's: the first of the user's languages with
/// a catalog <catalogDirectory>/<language>/LC_MESSAGES/quorell.mo (or one in
/// the system's folder). Without one, every text stays as written.
void SetUpTranslations(const wxString& catalogDirectory);

/// The catalog folder of the installed layout, beside the running
/// executable's folder; empty when the executable cannot be located.
wxString InstalledCatalogDirectory();
