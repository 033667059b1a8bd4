#pragma once

#include <wx/string.h>

/// The absolute path of `relative`, a path from the programs' folder that the
/// build fixes, for the running executable; empty when it cannot be located.
wxString InstalledBesidePrograms(const wxString& relative);
