#pragma once

#include <wx/string.h>

class SecretClipboard;
class wxButton;
class wxClipboardTextEvent;
class wxTextCtrl;
class wxWindow;

/// The password's two fields at one place of the panel, masked and revealed,
/// one shown at a time, and the button that switches them. The text moves
/// whole from one to the other; the field going out of sight keeps no copy.
class PasswordFields {
public:
    /// Longest password that can be typed into the masked field.
    static constexpr int kMaskedLimit = 2048;

    /// Takes the fields and the button from `panel`'s layout, the masked
    /// field shown.
    explicit PasswordFields(wxWindow* panel);

    wxTextCtrl* Masked() const { return m_masked; }

    /// Moves the password into the revealed field and shows it; returns it.
    wxTextCtrl* Reveal();
    /// Moves the password into the masked field and shows it; returns it.
    wxTextCtrl* Hide();

    /// Sets `target`, one of the two, to `text`, which the masked limit must not cut.
    void Put(wxTextCtrl* target, const wxString& text);

    /// Offers the revealed field's selection to `clipboard`; a cut removes it
    /// once the clipboard took it.
    void CopySelection(const wxClipboardTextEvent& event, SecretClipboard& clipboard);

private:
    /// Moves the text into `target`, which the masked limit must not cut.
    void Move(wxTextCtrl* source, wxTextCtrl* target);
    /// Shows `shown` where `hidden` was and labels the button `label`.
    void Swap(wxTextCtrl* hidden, wxTextCtrl* shown, const wxString& label);

    wxWindow* m_panel;
    wxTextCtrl* m_masked;
    wxTextCtrl* m_revealed;
    wxButton* m_button;
};
