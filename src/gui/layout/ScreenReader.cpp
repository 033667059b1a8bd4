/*
 * Passes a window's name, description or role to assistive technology through the ATK object of
 * its GTK widget, which each call looks up afresh.
 */
#include "gui/layout/ScreenReader.h"

#include <gtk/gtk.h>
#include <wx/string.h>
#include <wx/window.h>

namespace {

AtkObject* AccessibleOf(wxWindow* window) {
    // A window not yet created has no handle; the calls below then do nothing and report nothing,
    // so make them after creation.
    auto* widget = static_cast<GtkWidget*>(window->GetHandle());
    return widget != nullptr ? gtk_widget_get_accessible(widget) : nullptr;
}

}  // namespace

void NameForScreenReaders(wxWindow* window, const wxString& name) {
    if (AtkObject* accessible = AccessibleOf(window)) {
        // ATK expects UTF-8, whatever the locale.
        atk_object_set_name(accessible, name.utf8_str());
    }
}

void DescribeForScreenReaders(wxWindow* window, const wxString& description) {
    if (AtkObject* accessible = AccessibleOf(window)) {
        atk_object_set_description(accessible, description.utf8_str());
    }
}

void ShowAsImageToScreenReaders(wxWindow* window) {
    if (AtkObject* accessible = AccessibleOf(window)) {
        atk_object_set_role(accessible, ATK_ROLE_IMAGE);
    }
}

void ShowAsDialogToScreenReaders(wxWindow* window) {
    if (AtkObject* accessible = AccessibleOf(window)) {
        atk_object_set_role(accessible, ATK_ROLE_DIALOG);
    }
}
