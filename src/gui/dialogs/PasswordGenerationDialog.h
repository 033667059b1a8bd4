#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class wxCheckBox;
class wxSlider;
class wxTextCtrl;

/// Asks for the length of a new password (8 to 255, as slider and text kept
/// in step) and whether the finished password also goes to the clipboard.
/// Both choices are loaded from the settings store when the dialog is built
/// and saved when the user confirms; the dialog generates nothing itself.
class PasswordGenerationDialog : public wxDialog {
public:
    PasswordGenerationDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                             const wxPoint& pos = wxDefaultPosition,
                             const wxSize& size = wxDefaultSize,
                             long style = wxDEFAULT_DIALOG_STYLE);
    ~PasswordGenerationDialog() override;

    PasswordGenerationDialog(const PasswordGenerationDialog&) = delete;
    PasswordGenerationDialog& operator=(const PasswordGenerationDialog&) = delete;

    /// The slider's value, always within 8 to 255.
    int GetPasswordLength() const;
    bool GetCopyToClipboard() const;

private:
    void OnPWLengthSlider(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnPWLengthEntry(wxCommandEvent& event);

    wxCheckBox* m_copyToClipboardCheck = nullptr;
    wxSlider* m_lengthSlider = nullptr;
    wxTextCtrl* m_lengthText = nullptr;
    wxString m_lengthValue;  // the text control's validator transfers through this

    wxDECLARE_EVENT_TABLE();
};
