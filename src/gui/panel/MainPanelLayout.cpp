/*
 * Builds the controls of the password panel and arranges them as a grid of three rows above a
 * status line. Each control carries an id from the header, and that id is its link to the rest:
 * PasswordFields finds its two fields and its button with FindWindow and casts them with
 * wxStaticCast, so those ids have to stay on controls of the same class. Nothing is bound to
 * events here; the parent owns the controls, and the caller gets just the top sizer.
 */
#include "gui/panel/MainPanelLayout.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/widgets/SizerLayout.h"

namespace {

constexpr int kBorder = 5;
// A least width of 80, from which the sizers stretch the fields; -1 leaves the height to the
// toolkit.
const wxSize kFieldSize(80, -1);

}  // namespace

wxSizer* MainPanelLayout(wxWindow* parent, bool callFit, bool setSizer) {
    auto* top = new wxBoxSizer(wxVERTICAL);

    // Three columns without gaps, as the spacing comes from kBorder. Cells fill from left to right
    // in the order of the Add calls, so a row that adds more or fewer than three items shifts
    // everything after it.
    auto* grid = new wxFlexGridSizer(3, 0, 0);
    // Columns count from 0: the middle one, with the fields, takes the spare width.
    grid->AddGrowableCol(1);

    // Row 1: the password in its masked and revealed forms, and the toggle.
    grid->Add(new wxStaticText(parent, ID_PASSWORD_LABEL, _("&Password:"), wxDefaultPosition,
                               wxDefaultSize, 0, "staticText"),
              0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    // Both password fields share one cell. A hidden item takes no room in a sizer, so the one
    // PasswordFields leaves shown fills it.
    auto* passwordBox = new wxBoxSizer(wxHORIZONTAL);
    passwordBox->Add(
        new wxTextCtrl(parent, ID_MASKED_PASSWORD, wxEmptyString, wxDefaultPosition, kFieldSize,
                       wxTE_PASSWORD | wxTE_PROCESS_ENTER | wxSIMPLE_BORDER, wxDefaultValidator,
                       "text"),
        1, wxALIGN_CENTER | wxALL, kBorder);
    passwordBox->Add(
        new wxTextCtrl(parent, ID_REVEALED_PASSWORD, wxEmptyString, wxDefaultPosition, kFieldSize,
                       wxTE_PROCESS_ENTER | wxSIMPLE_BORDER, wxDefaultValidator, "text"),
        1, wxALIGN_CENTER | wxALL, kBorder);
    grid->Add(passwordBox, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
    grid->Add(new wxButton(parent, ID_REVEAL_BUTTON, _("Reveal Password"), wxDefaultPosition,
                           wxDefaultSize, 0, wxDefaultValidator, "button"),
              0, wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, kBorder);

    // Row 2: the caption printed under exported and printed barcodes.
    grid->Add(new wxStaticText(parent, ID_CAPTION_LABEL, _("&Caption:"), wxDefaultPosition,
                               wxDefaultSize, 0, "staticText"),
              0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    grid->Add(new wxTextCtrl(parent, ID_CAPTION, wxEmptyString, wxDefaultPosition, kFieldSize,
                             wxSIMPLE_BORDER, wxDefaultValidator, "text"),
              1, wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    // Fills the third cell, so that the next row starts in column 0.
    grid->Add(20, 20, 0, wxALIGN_CENTER | wxALL, kBorder);

    // Row 3: the encryption switch and the device certificate.
    auto* encrypt =
        new wxCheckBox(parent, ID_ENCRYPT_CHECK, _("Encrypt password"), wxDefaultPosition,
                       wxDefaultSize, 0, wxDefaultValidator, "check");
    encrypt->SetToolTip(_("Encrypt the password so that only a specific device can read it"));
    grid->Add(encrypt, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    auto* certificateBox = new wxBoxSizer(wxHORIZONTAL);
    auto* certificateFile =
        new wxTextCtrl(parent, ID_CERTIFICATE_FILE, wxEmptyString, wxDefaultPosition, kFieldSize,
                       wxTE_READONLY, wxDefaultValidator, "text");
    // Only shown: Tab passes it by; a click still selects the path to copy.
    certificateFile->DisableFocusFromKeyboard();
    certificateBox->Add(certificateFile, 1, wxALIGN_CENTER | wxALL, kBorder);
    grid->Add(certificateBox, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
    grid->Add(new wxButton(parent, ID_CHOOSE_CERTIFICATE, _("Choose Certificate..."),
                           wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button"),
              0, wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, kBorder);

    // Vertical alignment flags mean nothing in a vertical box sizer (the
    // toolkit asserts on them), so the top sizer's items carry none.
    top->Add(grid, 0, wxEXPAND | wxALL, kBorder);
    top->Add(new wxStaticText(parent, ID_ENCRYPTION_STATUS, _("text"), wxDefaultPosition,
                              wxDefaultSize, wxALIGN_CENTRE, "staticText"),
             0, wxEXPAND | wxBOTTOM, kBorder);

    // PasswordFields::Swap hides and shows through the panel's own sizer, so `top` must be set on
    // the panel before a password is revealed.
    return FinishLayout(parent, top, callFit, setSizer);
}
