/*
 * Builds the file dialog for a device certificate: a filter that ignores letter case, a starting
 * folder taken from the last path, and an empty optional when the user cancels.
 */
#include "gui/panel/CertificateChooser.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/intl.h>

namespace {

/// "*.[cC][eE][rR]": GTK matches its patterns case by case, and a bracket
/// per letter is the one form every chooser backend reads.
wxString CaseBlindPattern(const wxString& extension) {
    wxString pattern = "*.";
    for (const wxUniChar c : extension) {
        pattern << '[' << wxString(c).Lower() << wxString(c).Upper() << ']';
    }
    return pattern;
}

}  // namespace

wxString CertificateChooser::Wildcard() {
    wxString patterns;
    for (const char* extension : {"cer", "crt", "der", "pem"}) {
        // The semicolon goes only between patterns, so the list begins
        // "*.[cC][eE][rR];*.[cC][rR][tT]" with none in front.
        patterns << (patterns.empty() ? "" : ";") << CaseBlindPattern(extension);
    }
    // The dialog takes label and pattern in pairs split by "|"; the label keeps the plain names
    // because bracketed ones are hard to read.
    return _("Certificate Files (*.cer;*.crt;*.der;*.pem)") + "|" + patterns + "|" +
           _("All Files (*.*)") + "|*.*";
}

wxString CertificateChooser::FolderOf(const wxString& lastPath) {
    if (lastPath.empty()) {
        return wxString();
    }
    const wxString folder = wxFileName(lastPath).GetPath();
    // A remembered folder may have been removed or unmounted since.
    return wxFileName::DirExists(folder) ? folder : wxString();
}

std::optional<wxString> CertificateChooser::Ask(wxWindow* parent, const wxString& lastPath) {
    wxFileDialog dialog(parent, _("Choose a device's encryption certificate"), FolderOf(lastPath),
                        wxEmptyString, Wildcard(), wxFD_OPEN, wxDefaultPosition, wxDefaultSize,
                        "filedlg");
    dialog.Centre(wxBOTH);
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return dialog.GetPath();
}
