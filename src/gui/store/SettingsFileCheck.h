#pragma once

#include <wx/string.h>

/// Whether a settings file is one to read and write at all.
class SettingsFileCheck {
public:
    /// Why the file at `path` is not to be read (nor written): empty when it
    /// is absent, or a readable regular file within SettingsStore's size and
    /// nesting limits.
    static wxString UnfitReason(const wxString& path);
};
