#include "gui/panel/SecretField.h"

#include <gtk/gtk.h>
#include <wx/textctrl.h>

namespace {

GtkEntry* EntryOf(const wxTextCtrl* field) {
    // A single-line text control is a GtkEntry on GTK; anything else is not.
    GtkWidget* widget = static_cast<GtkWidget*>(field->GetHandle());
    return widget != nullptr && GTK_IS_ENTRY(widget) ? GTK_ENTRY(widget) : nullptr;
}

// Marks an entry whose text never leaves on PRIMARY, and GTK's clipboard
// widget once it guards them.
const char kKeptOffPrimary[] = "quorell-kept-off-primary";
// GTK's own name for the hidden widget that answers for every GtkClipboard of
// a display, its "selection-get" handler among them.
const char kClipboardWidget[] = "gtk-clipboard-widget";

void NoText(GtkClipboard*, GtkSelectionData*, gpointer) {}

/// Runs after GTK has filled in the answer to a request for PRIMARY: while
/// a guarded entry owns it, the text is wiped and an empty one sent instead.
/// GTK sends the answer only once this signal's handlers have run, so no
/// program is ever served the entry's text, however soon it asks.
void EmptyGuardedPrimary(GtkWidget* widget, GtkSelectionData* data, guint, guint, gpointer) {
    if (gtk_selection_data_get_selection(data) != GDK_SELECTION_PRIMARY) {
        return;
    }
    GtkClipboard* primary = gtk_widget_get_clipboard(widget, GDK_SELECTION_PRIMARY);
    GObject* owner = gtk_clipboard_get_owner(primary);
    if (owner == nullptr || g_object_get_data(owner, kKeptOffPrimary) == nullptr) {
        return;
    }
    const gint length = gtk_selection_data_get_length(data);
    if (length > 0) {
        SecureWipe(const_cast<guchar*>(gtk_selection_data_get_data(data)),
                   static_cast<std::size_t>(length));
    }
    if (!gtk_selection_data_set_text(data, "", 0)) {
        gtk_selection_data_set(data, gtk_selection_data_get_data_type(data), 8, nullptr, 0);
    }
}

/// Guards the display's PRIMARY answers, once. The widget is made by GTK's
/// clipboard when it is first used; a request for a selection no one owns
/// makes it without touching PRIMARY or CLIPBOARD.
void GuardPrimaryOf(GdkDisplay* display) {
    auto* widget = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(display), kClipboardWidget));
    if (widget == nullptr) {
        GtkClipboard* unused = gtk_clipboard_get_for_display(
            display, gdk_atom_intern_static_string("_QUORELL_UNUSED_SELECTION"));
        gtk_clipboard_request_contents(unused, gdk_atom_intern_static_string("TARGETS"), NoText,
                                       nullptr);
        widget = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(display), kClipboardWidget));
    }
    if (widget == nullptr || g_object_get_data(G_OBJECT(widget), kKeptOffPrimary) != nullptr) {
        return;
    }
    // After GTK's own handler, which was connected when the widget was made.
    g_signal_connect_after(widget, "selection-get", G_CALLBACK(EmptyGuardedPrimary), nullptr);
    g_object_set_data(G_OBJECT(widget), kKeptOffPrimary, GINT_TO_POINTER(1));
}

const char kTypingLimit[] = "quorell-typing-limit";

void CutAtLimit(GtkEditable* editable, const gchar* text, gint bytes, gint* position, gpointer) {
    const int limit = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(editable), kTypingLimit)) - 1;
    if (limit <= 0) {
        return;
    }
    const glong room =
        limit -
        static_cast<glong>(gtk_entry_buffer_get_length(gtk_entry_get_buffer(GTK_ENTRY(editable))));
    if (g_utf8_strlen(text, bytes) <= room) {
        return;
    }
    g_signal_stop_emission_by_name(editable, "insert-text");
    gtk_widget_error_bell(GTK_WIDGET(editable));
    if (room > 0) {
        // Fits, so this nested insertion passes the check above.
        const gchar* end = g_utf8_offset_to_pointer(text, room);
        gtk_editable_insert_text(editable, text, static_cast<gint>(end - text), position);
    }
}

}  // namespace

std::string SecretFieldUtf8(const wxTextCtrl* field) {
    if (GtkEntry* entry = EntryOf(field)) {
        GtkEntryBuffer* buffer = gtk_entry_get_buffer(entry);
        return std::string(gtk_entry_buffer_get_text(buffer), gtk_entry_buffer_get_bytes(buffer));
    }
    wxString text = field->GetValue();
    const ScopedWipe<wxString> wipe(text);
    return SecretUtf8(text);
}

void KeepOutOfPrimarySelection(wxTextCtrl* field) {
    if (GtkEntry* entry = EntryOf(field)) {
        GuardPrimaryOf(gtk_widget_get_display(GTK_WIDGET(entry)));
        g_object_set_data(G_OBJECT(entry), kKeptOffPrimary, GINT_TO_POINTER(1));
    }
}

void SetTypingLimit(wxTextCtrl* field, int limit) {
    GtkEntry* entry = EntryOf(field);
    if (entry == nullptr) {
        field->SetMaxLength(static_cast<unsigned long>(limit));
        return;
    }
    // Not GTK's own limit: the toolkit's insert handler sees it and drops any
    // insertion that does not fit whole, so a long paste did nothing at all.
    // Ours cuts the insertion at the limit instead, as GTK's buffer would.
    if (g_object_get_data(G_OBJECT(entry), kTypingLimit) == nullptr) {
        g_signal_connect(entry, "insert-text", G_CALLBACK(CutAtLimit), nullptr);
    }
    // Stored plus one, so that "no limit" is still told from "never set".
    g_object_set_data(G_OBJECT(entry), kTypingLimit, GINT_TO_POINTER(limit + 1));
}

void SetBeyondTypingLimit(wxTextCtrl* field, const wxString& text, int limit) {
    if (limit == 0) {
        field->SetValue(text);
        return;
    }
    // The limit cuts every insertion, this one too: lifted for it only.
    SetTypingLimit(field, 0);
    struct Restore {
        wxTextCtrl* field;
        int limit;
        ~Restore() { SetTypingLimit(field, limit); }
    } restore{field, limit};
    field->SetValue(text);
}
