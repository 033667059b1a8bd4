#pragma once

#include <wx/aboutdlg.h>
#include <wx/string.h>

/// What the about box shows: name, version, description, copyright, the
/// maker's web site with its link text, and the 128-pixel icon.
wxAboutDialogInfo MakeAboutInfo();

/// The address of the about box's link and of "Open Kestrovane Website": the
/// maker's web site when the build names one, otherwise the user guide
/// installed with the program as a file URL; empty when neither is known.
wxString MakerWebSite();
