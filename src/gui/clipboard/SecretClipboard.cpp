#include "gui/clipboard/SecretClipboard.h"

#include <gtk/gtk.h>
#include <wx/config.h>

#include "gui/clipboard/ClipboardOwner.h"
#include "gui/clipboard/GtkTargetTable.h"
#include "gui/clipboard/SecretOffer.h"
#include "gui/store/StoredSettings.h"

namespace {

/// Read at the moment of use, so a change in the preferences applies to the
/// next offer and to the program's end.
int DelaySeconds() {
    // Not created on demand: at the program's end the store may be gone, and
    // a new one would be written out.
    return StoredSettings(wxConfigBase::Get(false)).ClearClipboardSeconds();
}

GtkClipboard* Clipboard() {
    return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
}

void ServeOffer(GtkClipboard*, GtkSelectionData* data, guint info, gpointer offer) {
    static_cast<const SecretOffer*>(offer)->Serve(data, info);
}

/// GTK lets the offer go when anything else takes the clipboard, or when
/// it is cleared.
void DropOffer(GtkClipboard*, gpointer offer) {
    std::unique_ptr<SecretOffer>(static_cast<SecretOffer*>(offer)).reset();
}

}  // namespace

SecretClipboard::SecretClipboard() {
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ClearOffer(); });
}

SecretClipboard::~SecretClipboard() {
    m_timer.Stop();
    if (!HoldsOffer()) {
        return;
    }
    if (DelaySeconds() > 0) {
        ClearOffer();
    } else {
        // Otherwise the offer would vanish with the program.
        gtk_clipboard_set_can_store(Clipboard(), nullptr, 0);
        gtk_clipboard_store(Clipboard());
    }
}

bool SecretClipboard::Offer(std::unique_ptr<SecretOffer> offer) {
    if (!offer) {
        return false;
    }
    const GtkTargetTable targets(offer->Targets());
    const std::weak_ptr<const void> presence = offer->Presence();
    // The offer replaced, if ours, is dropped in here.
    if (!gtk_clipboard_set_with_data(Clipboard(), targets.Entries(), targets.Count(), ServeOffer,
                                     DropOffer, offer.get())) {
        return false;
    }
    offer.release();  // GTK's from here on, until DropOffer
    m_offer = presence;
    const int seconds = DelaySeconds();
    if (seconds > 0) {
        m_timer.StartOnce(seconds * 1000);
    } else {
        m_timer.Stop();
    }
    return true;
}

void SecretClipboard::ClearOffer() {
    // The offer dies as soon as anything else takes the clipboard, another
    // program or a text field of our own, so the user's copy is never lost.
    // GTK may not have heard yet that another program took it: clearing
    // then would wipe that program's copy.
    if (HoldsOffer() && OwnedByThisProgram(Clipboard())) {
        gtk_clipboard_clear(Clipboard());
        // Done only once the display server has it: at the program's end
        // the event loop never turns again to send it, and a reader started
        // now must already find the clipboard empty.
        gdk_display_sync(gtk_clipboard_get_display(Clipboard()));
    }
}
