#include "gui/widgets/Mnemonic.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace {

gboolean FocusNextShown(GtkWidget*, gboolean, gpointer data) {
    const auto* label = static_cast<wxWindow*>(data);
    for (wxWindow* next = label->GetNextSibling(); next != nullptr; next = next->GetNextSibling()) {
        if (next->IsShown() && next->CanAcceptFocusFromKeyboard()) {
            next->SetFocus();
            return TRUE;
        }
    }
    return FALSE;  // GTK's own handling, which only knows one fixed target
}

}  // namespace

void FocusNextShownOnMnemonic(wxWindow* label) {
    // The toolkit points a label's mnemonic at the next sibling once, hidden
    // or not; this handler runs before GTK's and looks at each press.
    g_signal_connect(label->GetHandle(), "mnemonic-activate", G_CALLBACK(FocusNextShown), label);
}
