#include "gui/panel/PasswordFields.h"

#include <wx/button.h>
#include <wx/event.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "gui/clipboard/SecretClipboard.h"
#include "gui/clipboard/SecretOffer.h"
#include "gui/panel/MainPanelLayout.h"
#include "gui/panel/SecretField.h"
#include "gui/widgets/Mnemonic.h"
#include "gui/widgets/ScreenReader.h"

PasswordFields::PasswordFields(wxWindow* panel)
    : m_panel(panel),
      m_masked(wxStaticCast(panel->FindWindow(ID_MASKED_PASSWORD), wxTextCtrl)),
      m_revealed(wxStaticCast(panel->FindWindow(ID_REVEALED_PASSWORD), wxTextCtrl)),
      m_button(wxStaticCast(panel->FindWindow(ID_REVEAL_BUTTON), wxButton)) {
    m_revealed->Hide();
    KeepOutOfPrimarySelection(m_masked);
    KeepOutOfPrimarySelection(m_revealed);
    FocusNextShownOnMnemonic(panel->FindWindow(ID_PASSWORD_LABEL));

    // The shorter "Hide Password" label must not shrink the button.
    m_button->SetMinSize(m_button->GetSize());

    // The revealed field has no label of its own.
    NameForScreenReaders(m_revealed, _("Password"));

    SetTypingLimit(m_masked, kMaskedLimit);
}

wxTextCtrl* PasswordFields::Reveal() {
    Swap(m_masked, m_revealed, _("Hide Password"));
    return m_revealed;
}

wxTextCtrl* PasswordFields::Hide() {
    Swap(m_revealed, m_masked, _("Reveal Password"));
    return m_masked;
}

void PasswordFields::Swap(wxTextCtrl* hidden, wxTextCtrl* shown, const wxString& label) {
    m_panel->GetSizer()->Hide(hidden, true);
    Move(hidden, shown);
    m_panel->GetSizer()->Show(shown, true, true);
    m_button->SetLabel(label);
}

void PasswordFields::Put(wxTextCtrl* target, const wxString& text) {
    // The masked field's limit is for typing and pasting; a longer text moved
    // into it is kept whole.
    SetBeyondTypingLimit(target, text, target == m_masked ? kMaskedLimit : 0);
}

void PasswordFields::Move(wxTextCtrl* source, wxTextCtrl* target) {
    wxString text = source->GetValue();
    const ScopedWipe<wxString> wipe(text);
    Put(target, text);
    // The field going out of sight keeps no copy of its own.
    source->ChangeValue(wxEmptyString);
}

void PasswordFields::CopySelection(const wxClipboardTextEvent& event, SecretClipboard& clipboard) {
    long from = 0;
    long to = 0;
    m_revealed->GetSelection(&from, &to);
    if (from == to) {
        return;
    }
    wxString text = m_revealed->GetRange(from, to);
    const ScopedWipe<wxString> wipe(text);
    // A cut that the clipboard would not take leaves the text where it was.
    if (clipboard.Offer(SecretOffer::Text(text)) && event.GetEventType() == wxEVT_TEXT_CUT &&
        m_revealed->IsEditable()) {
        m_revealed->Remove(from, to);
    }
}
