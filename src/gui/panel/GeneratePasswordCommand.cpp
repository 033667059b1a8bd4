#include "gui/panel/GeneratePasswordCommand.h"

#include <string>
#include <utility>

#include <wx/config.h>
#include <wx/intl.h>
#include <wx/textctrl.h>

#include "core/passgen/PasswordGenerator.h"
#include "gui/clipboard/SecretClipboard.h"
#include "gui/clipboard/SecretOffer.h"
#include "gui/dialogs/GeneratedPassword.h"
#include "gui/dialogs/PasswordGenerationDialog.h"
#include "gui/panel/PasswordFields.h"
#include "gui/panel/SecretField.h"
#include "gui/store/StoredSettings.h"

GeneratePasswordCommand::GeneratePasswordCommand()
    : m_generator(std::make_unique<PasswordGenerator>()) {}

GeneratePasswordCommand::~GeneratePasswordCommand() = default;

void GeneratePasswordCommand::SetGenerator(std::unique_ptr<PasswordGenerator> generator) {
    if (generator != nullptr) {
        m_generator = std::move(generator);
    }
}

void GeneratePasswordCommand::Run(wxWindow* parent, PasswordFields& fields, wxTextCtrl* field,
                                  SecretClipboard& clipboard) {
    PasswordGenerationDialog dialog(parent, wxID_ANY, _("Strong Password Generator"),
                                    wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    dialog.Centre(wxBOTH);
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    const int length = dialog.GetPasswordLength();

    // Every run reads the preferences afresh, so a change applies at once.
    m_generator->SetCharacters(StoredSettings(wxConfigBase::Get()).GeneratorCharacters());
    Result<std::string> generated = DrawPassword(*m_generator, length);
    std::string none;
    std::string& text = generated ? generated.Value() : none;
    const ScopedWipe<std::string> wipeGenerated(text);
    wxString password = wxString::FromUTF8(text.data(), text.size());
    const ScopedWipe<wxString> wipePassword(password);

    // A short result never enters the field, so no barcode is ever made of
    // part of a password; and a failure never costs the user what was typed.
    wxString previous = field->GetValue();
    const ScopedWipe<wxString> wipePrevious(previous);
    std::string reason = generated.Reason();
    bool whole = generated && password.length() == static_cast<size_t>(length);
    if (whole) {
        // Raises the field's text event, which redraws the barcode.
        field->SetValue(password);
        std::string shown = SecretFieldUtf8(field);
        whole = shown == text;
        SecureWipe(shown);
        if (!whole) {
            reason = wxTRANSLATE("The password field did not take the whole password.");
            fields.Put(field, previous);
        }
    }
    if (!whole) {
        // An empty pool is the user's own setting, not a fault: say what to change.
        const bool nothingLeft = !generated && m_generator->GetCharacters().Pool().empty();
        ShowGenerationFailure(parent, nothingLeft, reason);
        return;
    }

    if (dialog.GetCopyToClipboard()) {
        // The bare password, without the caption.
        clipboard.Offer(SecretOffer::Text(password));
    }
}
