#include "gui/app/InstalledPaths.h"

#include <string>

#include <wx/filename.h>

#include "core/util/ExecutableDirectory.h"

wxString InstalledBesidePrograms(const wxString& relative) {
    const std::string programs = ExecutableDirectory();
    if (programs.empty()) {
        return wxString();
    }
    // Relative to the programs, so any install prefix works, and the build
    // tree, which mirrors the layout, too.
    wxFileName path(wxString(programs.c_str(), *wxConvFileName) + "/" + relative);
    path.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return path.GetFullPath();
}
