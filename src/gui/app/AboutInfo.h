#pragma once

#include <wx/aboutdlg.h>

/// What the about box shows: name, version, description, copyright, the
/// maker's web site with its link text, and the 128-pixel icon.
wxAboutDialogInfo MakeAboutInfo();
