#include "gui/panel/SecretField.h"

#include <type_traits>

#include <gtk/gtk.h>
#include <wx/textctrl.h>

namespace {

GtkEntry* EntryOf(const wxTextCtrl* field) {
    // A single-line text control is a GtkEntry on GTK; anything else is not.
    GtkWidget* widget = static_cast<GtkWidget*>(field->GetHandle());
    return widget != nullptr && GTK_IS_ENTRY(widget) ? GTK_ENTRY(widget) : nullptr;
}

void GiveNothing(GtkClipboard*, GtkSelectionData* data, guint, gpointer) {
    gtk_selection_data_set_text(data, "", 0);
}

void ForgetNothing(GtkClipboard*, gpointer) {}

/// Swaps the entry's PRIMARY callbacks for ours while it owns the
/// selection. Set with the same owner, GTK replaces the callbacks without
/// calling the entry's clear callback, which would drop the visible selection.
gboolean DisownText(gpointer data) {
    GtkWidget* entry = GTK_WIDGET(data);
    if (!gtk_widget_has_screen(entry)) {
        return G_SOURCE_REMOVE;  // out of its window: owns nothing
    }
    GtkClipboard* primary = gtk_widget_get_clipboard(entry, GDK_SELECTION_PRIMARY);
    if (gtk_clipboard_get_owner(primary) == G_OBJECT(entry)) {
        GtkTargetList* list = gtk_target_list_new(nullptr, 0);
        gtk_target_list_add_text_targets(list, 0);
        gint count = 0;
        GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
        gtk_clipboard_set_with_owner(primary, targets, static_cast<guint>(count), GiveNothing,
                                     ForgetNothing, G_OBJECT(entry));
        gtk_target_table_free(targets, count);
        gtk_target_list_unref(list);
    }
    return G_SOURCE_REMOVE;
}

/// The entry claims PRIMARY at several points of a selection change, some
/// after the signals we see: act once the event is handled.
void DisownLater(GtkWidget* entry) {
    g_idle_add_full(G_PRIORITY_HIGH_IDLE, DisownText, g_object_ref(entry), g_object_unref);
}

void OnSelectionMoved(GObject* entry, GParamSpec*, gpointer) {
    DisownLater(GTK_WIDGET(entry));
}

gboolean OnButtonReleased(GtkWidget* entry, GdkEvent*, gpointer) {
    DisownLater(entry);
    return FALSE;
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

void SecureWipe(wxString& text) {
    // wxGTK keeps the characters in a std::wstring it hands out by reference.
    if constexpr (std::is_lvalue_reference_v<decltype(text.ToStdWstring())>) {
        SecureWipe(const_cast<std::wstring&>(text.ToStdWstring()));
    }
    text.clear();
}

std::string SecretUtf8(const wxString& text) {
    wxScopedCharBuffer utf8 = text.utf8_str();
    std::string bytes(utf8.data(), utf8.length());
    SecureWipe(utf8.data(), utf8.length());
    return bytes;
}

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
        g_signal_connect(entry, "notify::selection-bound", G_CALLBACK(OnSelectionMoved), nullptr);
        g_signal_connect(entry, "notify::cursor-position", G_CALLBACK(OnSelectionMoved), nullptr);
        g_signal_connect(entry, "button-release-event", G_CALLBACK(OnButtonReleased), nullptr);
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
