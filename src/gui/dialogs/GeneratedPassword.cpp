/*
 * Keeps generator exceptions inside a Result and words the message for a failed generation. The
 * two functions meet in the reason string: DrawPassword produces one already translated, and
 * ShowGenerationFailure looks up whatever reason it is given.
 */
#include "gui/dialogs/GeneratedPassword.h"

#include <exception>

#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/translation.h>

#include "core/passgen/PasswordGenerator.h"

Result<std::string> DrawPassword(PasswordGenerator& generator, int length) {
    try {
        return generator.Generate(length);
    } catch (const std::exception& e) {
        // The reason is the library's own, untranslated.
        return Result<std::string>::Failure(
            wxString::Format(_("The random number generator failed: %s"),
                             wxString::FromUTF8(e.what()))
                .utf8_string());
    }
}

void ShowGenerationFailure(wxWindow* parent, bool nothingLeft, const std::string& reason) {
    wxMessageDialog message(
        parent,
        nothingLeft ? _("No characters are left to generate from: every character of the chosen "
                        "kinds is excluded.")
                    : _("There was an unrecoverable error converting the generated password to a "
                        "barcode."),
        _("Message"), wxOK | wxCENTRE);
    // When nothing is left, the message itself says why and the reason goes unused. Otherwise a
    // reason without a catalog entry, such as a library's own text, is shown unchanged.
    if (!nothingLeft) {
        // The reason goes on its own line under the message.
        message.SetExtendedMessage(wxGetTranslation(wxString::FromUTF8(reason)));
    }
    message.ShowModal();
}
