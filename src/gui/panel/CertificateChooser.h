#pragma once

#include <optional>

#include <wx/string.h>

class wxWindow;

/// The file dialog a device certificate is chosen in.
class CertificateChooser {
public:
    /// The dialog's filters: certificate names whatever their case, as the
    /// desktops that match names case-blind show them, then every file.
    static wxString Wildcard();
    /// The folder of `lastPath` when it still is one; empty otherwise, for
    /// the dialog's own choice.
    static wxString FolderOf(const wxString& lastPath);
    /// Asks over `parent`, opening in the folder of `lastPath`; the path
    /// chosen, or none when cancelled.
    static std::optional<wxString> Ask(wxWindow* parent, const wxString& lastPath);
};
