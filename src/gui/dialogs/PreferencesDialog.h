#pragma once

#include <vector>

#include <wx/dialog.h>
#include <wx/string.h>

class wxConfigBase;

/// Edits the printing preferences (printed size, pixels per barcode dot,
/// margin), the password-generation preferences (character classes,
/// excluded characters) and the delay after which the clipboard is cleared.
/// Loads them from the settings store when built; on OK writes back, flushed,
/// only what the user changed here, so that a change another window made
/// meanwhile stays. Cancel writes nothing. At least one character class
/// always stays ticked while the user edits. A key the machine-wide file
/// locks shows its locked value in a disabled control.
class PreferencesDialog : public wxDialog {
public:
    PreferencesDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                      long style = wxDEFAULT_DIALOG_STYLE);
    ~PreferencesDialog() override;

    PreferencesDialog(const PreferencesDialog&) = delete;
    PreferencesDialog& operator=(const PreferencesDialog&) = delete;

private:
    /// What the controls hold, one field a stored key.
    struct Values {
        int printSize = 0, pixelsPerDot = 0, marginDots = 0, clearSeconds = 0;
        bool lowercase = false, uppercase = false, numbers = false, punctuation = false;
        wxString excluded;
    };
    Values Shown() const;

    void OnOK(wxCommandEvent& event);
    void OnPrintSettingChanged(wxCommandEvent& event);
    void OnCharacterClassClicked(wxCommandEvent& event);

    /// Fills the size and dot labels in from the slider and the pixel count.
    void UpdateLabels();
    /// Disables the only ticked class box, or enables all four when two or more are ticked.
    void ApplyCharacterClassRule();
    /// Disables the controls of keys the machine-wide file locks, saying why.
    void ShowLockedSettings();

    template <typename Control>
    Control* Find(int id) const;

    wxConfigBase* m_config = nullptr;  // the global store, not owned
    Values m_loaded;                   // as shown when the dialog opened
    wxString m_sizeLabelFormat;
    wxString m_dotLabelFormat;
    std::vector<int> m_locked;  // the controls of locked keys

    wxDECLARE_EVENT_TABLE();
};
