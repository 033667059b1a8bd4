#include "gui/dialogs/GeneratedPassword.h"

#include <exception>
#include <string>

#include <gtk/gtk.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/translation.h>

#include "core/passgen/PasswordGenerator.h"

namespace {

/// wxGTK leaves a box untitled when its caption is the toolkit's default,
/// "Message": the title goes on the native box once that exists, and is
/// what screen readers call it too.
class TitledMessageBox : public wxMessageDialog {
public:
    using wxMessageDialog::wxMessageDialog;

    int ShowModal() override {
        m_titling = g_idle_add(&TitledMessageBox::SetTitle, this);
        const int answer = wxMessageDialog::ShowModal();
        if (m_titling != 0) {
            g_source_remove(m_titling);  // never shown (a test's stand-in)
        }
        return answer;
    }

private:
    static gboolean SetTitle(gpointer data) {
        auto* box = static_cast<TitledMessageBox*>(data);
        GtkWidget* widget = box->GetHandle();
        if (widget == nullptr) {
            return G_SOURCE_CONTINUE;
        }
        const std::string title = box->GetCaption().utf8_string();
        gtk_window_set_title(GTK_WINDOW(widget), title.c_str());
        // GTK names the box by its kind ("Information") to screen readers.
        atk_object_set_name(gtk_widget_get_accessible(widget), title.c_str());
        box->m_titling = 0;
        return G_SOURCE_REMOVE;
    }

    guint m_titling = 0;
};

}  // namespace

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
    TitledMessageBox message(
        parent,
        nothingLeft ? _("No characters are left to generate from: every character of the chosen "
                        "kinds is excluded.")
                    : _("There was an unrecoverable error converting the generated password to a "
                        "barcode."),
        _("Message"), wxOK | wxCENTRE);
    if (!nothingLeft) {
        // The reason goes on its own line under the message.
        message.SetExtendedMessage(wxGetTranslation(wxString::FromUTF8(reason)));
    }
    message.ShowModal();
}
